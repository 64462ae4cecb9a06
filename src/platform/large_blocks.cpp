#include "platform/large_blocks.hpp"

#include <malloc.h>

namespace dusklane::memory {

void return_large_blocks_when_freed() {
  // Setting either value turns off the allocator's own adjustment of both.
  constexpr int kOwnMappingFrom = 1 << 20;
  constexpr int kTrimHeapTopFrom = 4 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimHeapTopFrom);
}

void return_free_heap_pages() { malloc_trim(0); }

}  // namespace dusklane::memory
