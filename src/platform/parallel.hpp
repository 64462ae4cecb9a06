#pragma once

// Work cut into shares that run beside each other, for the few jobs a person
// waits on that one core would make slow (a large library's answer).

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace dusklane::parallel {

// How many shares of at least `least` items each `items` make, at most one
// per core.
inline std::size_t count_for(std::size_t items, std::size_t least) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min(items / std::max<std::size_t>(least, 1), cores));
}

// Runs `work(i)` for every share i below `count`, each on a thread of its
// own and the last on the caller's, and returns when all are done. A share
// that cannot have a thread runs on the caller's.
template <class Work>
void run_each(std::size_t count, const Work& work) {
  std::vector<std::jthread> helpers;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    try {
      helpers.emplace_back([&work, i] { work(i); });
    } catch (const std::system_error&) {
      work(i);
    }
  }
  if (count > 0) work(count - 1);
}

}  // namespace dusklane::parallel
