#pragma once

namespace dusklane::memory {

// A library answer is built and dropped on a worker thread: tens of
// megabytes of records and text at a time. By default the allocator raises
// its threshold for mapping a block on its own to the size of the largest
// block freed, so from the second answer on such blocks come from the
// threads' heaps, which keep the memory once it is freed: each worker then
// holds an answer's worth it no longer uses. Fixes the threshold at a
// megabyte instead, so that every large block is mapped on its own and goes
// back to the system when freed. Call once, early in the process.
void return_large_blocks_when_freed();

// Hands the free pages of every thread's heap back to the system: after a
// large answer was read into records and dropped, its tens of thousands of
// small blocks would otherwise stay with the thread that read them.
void return_free_heap_pages();

}  // namespace dusklane::memory
