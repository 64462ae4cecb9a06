#pragma once

// Background work that must never make the window wait.

namespace dusklane::runtime {

// Gives the calling thread the lowest CPU priority (nice 19; its disk reads
// follow at the lowest best-effort level). Threads and processes it starts
// afterwards inherit it. Best effort: a refusal leaves the thread as it was.
// Only for threads made for such work: an unprivileged thread cannot raise
// its priority again.
void lower_thread_priority();

}  // namespace dusklane::runtime
