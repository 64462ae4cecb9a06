#pragma once

#include <string>
#include <string_view>

namespace dusklane::shell {

// `text` (UTF-8) as a JSON string literal.
std::string json_quote(std::string_view text);

}  // namespace dusklane::shell
