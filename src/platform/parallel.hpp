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

// The items [begin, end) of share `share` of `items` cut into `count` shares.
struct Share {
  std::size_t begin, end;
};
inline Share share_of(std::size_t items, std::size_t count, std::size_t share) {
  return {items * share / count, items * (share + 1) / count};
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

// Sorts `items` by `less` (not stable) in `shares` runs sorted beside each
// other, then merged pairwise, the merges of a round beside each other.
template <class T, class Less>
void sort(std::vector<T>& items, std::size_t shares, Less less) {
  shares = std::clamp<std::size_t>(shares, 1, std::max<std::size_t>(items.size(), 1));
  // Where run i begins.
  const auto run = [&](std::size_t i) {
    return items.begin() + static_cast<std::ptrdiff_t>(share_of(items.size(), shares, i).begin);
  };
  run_each(shares, [&](std::size_t i) { std::sort(run(i), run(i + 1), less); });
  for (std::size_t width = 1; width < shares; width *= 2) {
    const std::size_t merges = (shares + 2 * width - 1) / (2 * width);
    run_each(merges, [&](std::size_t m) {
      const std::size_t first = 2 * width * m;
      std::inplace_merge(run(first), run(std::min(first + width, shares)), run(std::min(first + 2 * width, shares)),
                         less);
    });
  }
}

}  // namespace dusklane::parallel
