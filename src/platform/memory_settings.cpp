#include "platform/memory_settings.hpp"

#include <malloc.h>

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

void pace_page_garbage_collection() {
  // Read by the page engine's heap, in the web process that inherits it.
  ::setenv("JSC_forceRAMSize", "268435456", /*overwrite=*/0);
}

}  // namespace dusklane::memory
