#include "platform/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dusklane::parallel {
namespace {

// Sorted in any number of runs, even more runs than items, a list comes out
// as one sort gives it, repeated values included.
TEST(ParallelSort, AnyNumberOfRunsSortsAsOneSortDoes) {
  for (const std::size_t size : {0, 1, 2, 5, 100, 1001}) {
    std::vector<std::uint32_t> items(size);
    for (std::size_t i = 0; i < size; ++i) items[i] = static_cast<std::uint32_t>((i * 7919) % 97);
    std::vector<std::uint32_t> expected = items;
    std::ranges::sort(expected);
    for (const std::size_t shares : {1, 2, 3, 7, 8, 2000}) {
      std::vector<std::uint32_t> sorted = items;
      sort(sorted, shares, std::less<>());
      EXPECT_EQ(sorted, expected) << size << " items in " << shares << " runs";
    }
  }
}

}  // namespace
}  // namespace dusklane::parallel
