/*
 * Finds a content type by taking the extension from a path's last segment and searching a fixed
 * table for it, with plain bytes as the fallback.
 */
#include "shell/content_types.hpp"

#include <array>
#include <utility>

namespace dusklane::shell {
namespace {

// Module scripts are refused by the web view unless served as JavaScript.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
}};

// Folds only A to Z, whatever the locale; bytes outside ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  const auto slash = path.rfind('/');
  // The directories are cut off first: in "/v1.2/readme" the dot belongs to a folder, and
  // searching the whole path would give "2/readme" as the extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The last dot decides, so "app.js.map" gives "map"; a name that ends in a dot gives an empty
  // extension, which matches no entry.
  const auto extension = name.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (ascii_iequals(known, extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace dusklane::shell
