#pragma once

// Every setting of how the program holds memory and hands it back, each with
// what it buys. The figures were taken over a 50,000-track library, each
// setting on and off in runs taken pair by pair on a loaded machine:
// bench/webview for the program and its web process (peak and settled
// resident size, the native answer's time), library_memory_bench for a
// server library load.

#include <cstddef>

namespace dusklane::memory {

// A library answer is built and dropped on a worker thread: tens of
// megabytes of records and text at a time. By default the allocator raises
// its threshold for mapping a block on its own to the size of the largest
// block freed, so from the second answer on such blocks come from the
// threads' heaps, which keep the memory once it is freed: each worker then
// holds an answer's worth it no longer uses. Fixes the threshold at a
// megabyte instead, so that every large block is mapped on its own and goes
// back to the system when freed. Call once, early in the process.
// Buys (bench/webview): the program peaks at 247-251 MiB instead of
// 279-288 MiB, and holds 181-186 MiB at the end instead of 216-224 MiB.
void return_large_blocks_when_freed();

// Hands the free pages of every thread's heap back to the system: after a
// large answer was read into records, or its records were made into text,
// and dropped, their tens of thousands of small blocks would otherwise stay
// with the thread that held them. Takes tens of milliseconds: call it once
// the answer is on its way.
// Buys, after the page's library answers (bench/webview): 181-186 MiB held
// at the end instead of 212-213 MiB, a peak of 247-251 MiB instead of
// 268-270 MiB. After a refused server answer (library_memory_bench): 2.9 MiB
// left instead of 9.3 MiB for 50,000 tracks, 2.9 MiB instead of 50 MiB for
// an answer of 224 MB.
void return_free_heap_pages();

// The page engine paces its garbage collector by the machine's memory: with
// gigabytes to spare it lets a page's heap grow to two or three times what is
// live before collecting. For a library of tens of thousands of tracks that
// is a few hundred megabytes of garbage held at each load or edit. Paces it
// as on a 256 MiB machine instead: a collection once a fraction of what is
// live has been allocated again, the smaller the larger the heap. The heap
// itself may still grow past that size. Keeps a pacing the user chose. Call
// before any thread that reads the environment starts and before the web
// view exists: the web process inherits it.
// Buys (bench/webview): paced as on 512 MiB, the web process peaks at
// 501-563 MiB instead of 632-633 MiB and holds 426-441 MiB at the end
// instead of 567-623 MiB. On 256 MiB, a reload, which leaves the old page's
// library to the collector, peaks at 374-380 MiB for both processes instead
// of 429 MiB; for 200,000 tracks at 658-681 MiB in 13 runs of 18 and at
// 739-825 MiB in the other five, against 726-847 MiB in each of 7 runs on
// 512 MiB. The page is not busy for longer after a load.
void pace_page_garbage_collection();

}  // namespace dusklane::memory
