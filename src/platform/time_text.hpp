#pragma once

// UTC time stamps as text, independent of the C locale and the time zone.

#include <chrono>
#include <string>

namespace dusklane::time_text {

using Clock = std::chrono::system_clock;

// "2025-01-31T08:05:09Z" (whole seconds, fraction truncated).
std::string utc_seconds(Clock::time_point when);
// "2025-01-31T08:05:09.123Z" (RFC 3339, exactly three fraction digits,
// truncated).
std::string utc_millis(Clock::time_point when);

inline std::string now_utc_seconds() { return utc_seconds(Clock::now()); }
inline std::string now_utc_millis() { return utc_millis(Clock::now()); }

}  // namespace dusklane::time_text
