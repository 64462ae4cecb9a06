#pragma once

// Decimal spelling of floating-point values from their shortest round-trip
// digits.

#include <cstddef>
#include <string>

namespace dusklane::json {

// Room enough for any text write_f32 / write_f64 produce.
inline constexpr std::size_t max_float_text = 32;

// For JSON output of a finite value: plain decimal for ordinary magnitudes,
// an exponent otherwise ("1e-7", "1.5e300"); whole values keep ".0". Writes at
// `out` and returns the end.
char* write_f64(char* out, double v);
char* write_f32(char* out, float v);

// For fault texts: always plain decimal, whole values with ".0"
// (1e3 -> "1000.0", -0.0 -> "-0.0").
std::string plain_decimal(double v);

}  // namespace dusklane::json
