#pragma once

// Numbers to and from text without the C locale (GTK sets it, and a
// comma decimal separator must never leak into stored or sent texts).

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace dusklane::number_text {

template <std::integral T>
std::string format_integer(T value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// How a float with no fractional part is written.
enum class WholeFloat {
  bare,        // 3
  with_point,  // 3.0
};

// The shortest decimal text that reads back as the same value at the float's
// own width, always in positional notation (1e21 is written out in full,
// 1e-7 as "0.0000001"). NaN is "NaN"; infinities are "inf" and "-inf".
std::string format_f64(double value, WholeFloat whole = WholeFloat::bare);
std::string format_f32(float value, WholeFloat whole = WholeFloat::bare);

// A whole decimal number: an optional single leading "+" (or "-" for signed
// types), then one or more ASCII digits and nothing else, within T's range.
// Leading zeros are accepted; white space is not.
namespace detail {
// Drops one leading "+" that comes before a digit-like character
// (std::from_chars accepts only "-").
constexpr std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}
}  // namespace detail

template <std::integral T>
std::optional<T> parse_integer(std::string_view text) {
  text = detail::without_plus(text);
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// A decimal float: optional sign ("+" accepted), digits with an optional
// "." and fraction, optional exponent; "inf", "infinity" and "nan" in any
// case. Out-of-range values give an infinity or zero, like the strtod family.
// No white space, no hexadecimal form.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

}  // namespace dusklane::number_text
