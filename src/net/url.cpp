/*
 * Looks up special schemes and writes a parsed Url back as text. The stored parts are already
 * percent-encoded, so they are only joined with their delimiters here. href() and origin() share
 * one host and port writer, so both spell an authority the same way. A blob URL gets its origin by
 * parsing its path as a URL of its own.
 */
#include "net/url.hpp"

#include <algorithm>
#include <array>


namespace dusklane::net {
namespace {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SpecialScheme* find_special(std::string_view scheme) {
  auto it = std::find_if(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                         [&](const SpecialScheme& special) { return special.name == scheme; });
  // Points into the constant table, so the result stays valid for the whole program.
  return it == kSpecialSchemes.end() ? nullptr : &*it;
}

bool has_tuple_origin(std::string_view scheme) { return is_special_scheme(scheme) && scheme != "file"; }

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const SpecialScheme* special = find_special(scheme);
  // "file" and an unknown scheme both give none.
  return special ? special->port : std::nullopt;
}

bool is_special_scheme(std::string_view scheme) { return find_special(scheme) != nullptr; }

std::string Url::path_text() const {
  if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;
  std::string text;
  // An empty list gives "", while one empty segment gives "/".
  for (const auto& segment : std::get<std::vector<std::string>>(path_)) text += "/" + segment;
  return text;
}

std::string Url::href() const {
  std::string text = scheme_ + ":";
  if (host_) {
    text += "//";
    if (includes_credentials()) {
      text += username_;
      if (!password_.empty()) text += ":" + password_;
      text += "@";
    }
    text += host_and_port();
  } else if (const auto* segments = std::get_if<std::vector<std::string>>(&path_);
             segments && segments->size() > 1 && segments->front().empty()) {
    // Without it "sc:/.//p" would read back with "p" as its host.
    text += "/.";
  }
  text += path_text();
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host_and_port() const {
  std::string text = hostname();
  if (port_) text += ":" + port_text();
  return text;
}

std::string Url::hostname() const { return host_ ? serialize_host(*host_) : std::string(); }

std::string Url::port_text() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const { return path_text(); }

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL created by a page carries that page's origin inside its path.
    auto inner = Url::parse(path_text());
    // The scheme test also ends the recursion: a blob inside a blob gives "null".
    return inner && (inner->scheme_ == "http" || inner->scheme_ == "https") ? inner->origin() : "null";
  }
  if (!has_tuple_origin(scheme_)) return "null";
  return scheme_ + "://" + host_and_port();
}

}  // namespace dusklane::net
