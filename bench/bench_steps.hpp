#pragma once

// What the store and server benchmarks share besides their library: a step
// that fails stops the benchmark with its reason, and a figure is the best of
// a few runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/error.hpp"

namespace dusklane::bench {

inline constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

inline double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of kRuns runs of `work`, in milliseconds.
inline double best_of(const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    work();
    best = std::min(best, milliseconds_since(start));
  }
  return best;
}

template <class T>
T must(Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().full_text().c_str());
    std::exit(1);
  }
  return std::move(*result);
}

inline void must(Status status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().full_text().c_str());
    std::exit(1);
  }
}

}  // namespace dusklane::bench
