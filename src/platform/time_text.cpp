/*
 * Builds UTC stamps by flooring the clock value to a whole second, letting gmtime_r split that
 * into calendar fields, and adding the remainder as a fraction in the millisecond form.
 */
#include "platform/time_text.hpp"

#include <ctime>

namespace dusklane::time_text {
namespace {

// Digits are collected lowest first and appended in reverse, so 7 at width 3 is stored as 7, 0, 0
// and comes out as "007". The value must not be negative.
void append_digits(std::string& out, long value, int width) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || count < width);
  while (count > 0) out.push_back(digits[--count]);
}

// "YYYY-MM-DDTHH:MM:SS" for a whole second since the epoch, in UTC.
std::string date_and_time(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::string out;
  out.reserve(24);
  append_digits(out, parts.tm_year + 1900L, 4);
  out.push_back('-');
  append_digits(out, parts.tm_mon + 1, 2);
  out.push_back('-');
  append_digits(out, parts.tm_mday, 2);
  out.push_back('T');
  append_digits(out, parts.tm_hour, 2);
  out.push_back(':');
  append_digits(out, parts.tm_min, 2);
  out.push_back(':');
  append_digits(out, parts.tm_sec, 2);
  return out;
}

}  // namespace

std::string utc_seconds(Clock::time_point when) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  return date_and_time(Clock::to_time_t(seconds)) + "Z";
}

std::string utc_millis(Clock::time_point when) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  // Flooring keeps this remainder within 0 to 999 even before the epoch: -0.25 s splits into
  // second -1 and 750 ms.
  auto millis = std::chrono::floor<std::chrono::milliseconds>(when - seconds).count();
  std::string out = date_and_time(Clock::to_time_t(seconds));
  out.push_back('.');
  append_digits(out, static_cast<long>(millis), 3);
  out.push_back('Z');
  return out;
}

}  // namespace dusklane::time_text
