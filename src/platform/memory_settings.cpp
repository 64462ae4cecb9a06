#include "platform/memory_settings.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace dusklane::memory {

void return_large_blocks_when_freed() {
  // Setting either value turns off the allocator's own adjustment of both.
  constexpr int kOwnMappingFrom = 1 << 20;
  constexpr int kTrimHeapTopFrom = 4 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimHeapTopFrom);
}

void return_free_heap_pages() { malloc_trim(0); }

void advise_huge_pages(const void* data, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size < kHugePage) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = first & ~(page - 1);
  const std::uintptr_t end = (first + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void pace_page_garbage_collection() {
  // Read by the page engine's heap, in the web process that inherits it.
  ::setenv("JSC_forceRAMSize", "536870912", /*overwrite=*/0);
}

}  // namespace dusklane::memory
