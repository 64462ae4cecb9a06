#pragma once

// Which server library folder each local library folder corresponds to, for
// the upload of the desktop's state: the server translates the local paths
// the upload carries through these mappings. Pure functions.
//
// A local root maps to the first server root that is the same path; failing
// that, to the one server root with the same folder name (ASCII letter case
// ignored). No candidate, or several, leaves the root unmapped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/backend.hpp"

namespace dusklane::server {

// Equal component by component: repeated and trailing separators and "."
// components after the first do not count; ".." is a component; a path from
// the file-system root never equals a relative one; bytes compare exactly.
bool same_library_path(std::string_view a, std::string_view b);

// The last component when it is a name (not "..", not the root alone), as
// text with invalid UTF-8 replaced.
std::optional<std::string> library_folder_name(std::string_view path);

// The server roots, in their order, whose folder name equals `name` with
// ASCII letters compared regardless of case.
std::vector<std::string> backend_roots_with_folder_name(const std::vector<std::string>& backend_roots,
                                                        std::string_view name);

std::optional<RootPathMapping> map_library_root(const std::string& local_root,
                                                const std::vector<std::string>& backend_roots);

// The mappings of the local roots that have one, in the local roots' order.
std::vector<RootPathMapping> map_library_roots(const std::vector<std::string>& local_roots,
                                               const std::vector<std::string>& backend_roots);

// The local roots no mapping's source is the same path as, in their order.
std::vector<std::string> unmapped_library_roots(std::vector<std::string> local_roots,
                                                const std::vector<RootPathMapping>& mappings);

}  // namespace dusklane::server
