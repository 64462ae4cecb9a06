#pragma once

// Large buffers that are filled once and soon freed (a whole library's
// tracks, its JSON text) touch each of their pages once. Backed by huge
// pages they take a few dozen page faults instead of thousands, and a fault
// costs far more than the writing it interrupts, most of all in virtual
// machines.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace dusklane::memory {

// Asks the kernel to back the pages of [data, data + size) with huge pages
// when they are first touched. Only a hint, for memory not yet written:
// where the kernel declines, or the range holds no huge page, nothing
// changes. The page that holds `data` is included: a block mapped on its own
// begins a few bytes into its mapping, whose first huge page would otherwise
// be lost.
inline void advise_huge_pages(const void* data, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size < kHugePage) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = first & ~(page - 1);
  const std::uintptr_t end = (first + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace dusklane::memory
