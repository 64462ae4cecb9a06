#pragma once

// The machine's load average as "1m 5m 15m", printed beside the figures of
// a benchmark that shares the machine.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dusklane::bench {

inline std::string load_average() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace dusklane::bench
