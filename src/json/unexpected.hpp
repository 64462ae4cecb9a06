#pragma once

// The wording of reading faults: what was found, and the fault texts built
// around it ("invalid type: integer `42`, expected a string").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace dusklane::json {

std::string unexpected_unsigned(std::uint64_t v);   // integer `300`
std::string unexpected_signed(std::int64_t v);      // integer `-1`
std::string unexpected_float(double v);             // floating point `3.0`
std::string unexpected_string(std::string_view s);  // string "x" (quoted and escaped)
// What a value is, in the words above; "null", "boolean `true`", "sequence", "map".
std::string unexpected_value(const Value& v);

std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value_text(std::string_view found, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected one of `a`, `b`, `c`" (or "`a` or `b`", or "`a`").
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);

}  // namespace dusklane::json
