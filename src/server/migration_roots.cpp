/*
 * Pairs local library roots with the server's by comparing path text alone; the file system is not
 * consulted, so links and ".." are not resolved. components_of breaks a path into parts, on which
 * both the path comparison and the folder name rest. map_library_root looks for the same path
 * first and then for a single server root with the same folder name. unmapped_library_roots then
 * gives the local roots that no mapping covers.
 */
#include "server/migration_roots.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace dusklane::server {
namespace {

// from_root keeps "/music" and "music" apart, since their parts are equal. The parts are views, so
// the path's text must outlive them.
struct Components {
  bool from_root = false;
  std::vector<std::string_view> parts;  // a leading "." is kept as a part

  bool operator==(const Components&) const = default;
};

// Drops empty parts and any "." that does not lead a relative path: "/music//./flac/" gives music
// and flac from the root, while "./music" keeps its "." and so differs from "music".
Components components_of(std::string_view path) {
  Components out;
  out.from_root = path.starts_with('/');
  bool first = true;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && (part != "." || (first && !out.from_root))) out.parts.push_back(part);
    if (!part.empty() || slash == 0) first = false;
    // The last part has no slash after it, so slash + 1 would pass the end; removing more than the
    // view holds is undefined.
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return out;
}

}  // namespace

bool same_library_path(std::string_view a, std::string_view b) { return components_of(a) == components_of(b); }

// No name for "", "/" or a path ending in "..", as there is no folder name to match by.
std::optional<std::string> library_folder_name(std::string_view path) {
  const Components components = components_of(path);
  if (components.parts.empty()) return std::nullopt;
  const std::string_view last = components.parts.back();
  if (last == ".." || last == ".") return std::nullopt;
  return text::from_utf8_lossy(last);
}

std::vector<std::string> backend_roots_with_folder_name(const std::vector<std::string>& backend_roots,
                                                        std::string_view name) {
  std::vector<std::string> matching;
  for (const std::string& root : backend_roots) {
    const auto folder = library_folder_name(root);
    // Only ASCII case is ignored: "Music" matches "music", but accented letters must agree
    // exactly.
    if (folder && text::ascii_iequals(*folder, name)) matching.push_back(root);
  }
  return matching;
}

std::optional<RootPathMapping> map_library_root(const std::string& local_root,
                                                const std::vector<std::string>& backend_roots) {
  const auto same = std::find_if(backend_roots.begin(), backend_roots.end(),
                                 [&](const std::string& root) { return same_library_path(local_root, root); });
  if (same != backend_roots.end()) return RootPathMapping{local_root, *same};
  const auto name = library_folder_name(local_root);
  if (!name) return std::nullopt;
  auto candidates = backend_roots_with_folder_name(backend_roots, *name);
  // Ambiguity gives no mapping. "/home/Music" maps to "/data/music" when that is the only match,
  // but with "/backup/music" also on the server it stays unmapped.
  if (candidates.size() != 1) return std::nullopt;
  return RootPathMapping{local_root, std::move(candidates.front())};
}

// Keeps the order of the local roots. Two of them may map to the same server root.
std::vector<RootPathMapping> map_library_roots(const std::vector<std::string>& local_roots,
                                               const std::vector<std::string>& backend_roots) {
  std::vector<RootPathMapping> mappings;
  for (const std::string& root : local_roots) {
    if (auto mapping = map_library_root(root, backend_roots)) mappings.push_back(std::move(*mapping));
  }
  return mappings;
}

// Takes the list by value because it erases from it. Comparing by parts means a trailing slash
// does not make a mapped root look unmapped.
std::vector<std::string> unmapped_library_roots(std::vector<std::string> local_roots,
                                                const std::vector<RootPathMapping>& mappings) {
  std::erase_if(local_roots, [&](const std::string& root) {
    return std::any_of(mappings.begin(), mappings.end(),
                       [&](const RootPathMapping& mapping) { return same_library_path(mapping.source_prefix, root); });
  });
  return local_roots;
}

}  // namespace dusklane::server
