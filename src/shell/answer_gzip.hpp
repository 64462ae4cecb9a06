#pragma once

// How a large answer travels to the page: gzip-compressed (the page inflates
// it with a DecompressionStream), since a library's JSON shrinks about
// tenfold and our scheme hands bytes over in small pieces, each a trip
// through the UI thread; and in one-byte characters (see json/wide_escapes.hpp).

#include <optional>
#include <string>
#include <string_view>

namespace dusklane::shell {

// `json` in the gzip format; none when zlib fails (out of memory).
std::optional<std::string> gzip_answer(std::string_view json);

}  // namespace dusklane::shell
