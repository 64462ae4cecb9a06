#include "platform/number_text.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>

namespace dusklane::number_text {
namespace {

template <class F>
std::string format_float(F value, WholeFloat whole) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest text that reads back
  // as the same value; the largest f64 needs 309 digits.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (whole == WholeFloat::with_point && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The "C" locale, for the rare out-of-range case that std::from_chars
// refuses to round.
locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

template <class F>
std::optional<F> parse_float(std::string_view text) {
  text = detail::without_plus(text);
  if (text.empty()) return std::nullopt;
  // Reject the "nan(chars)" form from_chars allows; keep plain nan.
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  F value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Overflow gives an infinity, underflow zero (or a subnormal).
    std::string copy(text);
    double wide = strtod_l(copy.c_str(), nullptr, c_locale());
    return static_cast<F>(wide);
  }
  if (error != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace

std::string format_f64(double value, WholeFloat whole) { return format_float(value, whole); }
std::string format_f32(float value, WholeFloat whole) { return format_float(value, whole); }

std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }
std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }

}  // namespace dusklane::number_text
