#pragma once

// Background work that must never make the window wait.

namespace dusklane::runtime {

inline constexpr int kBackgroundNice = 10;

// Gives the calling thread a low CPU priority (nice kBackgroundNice; its disk
// reads follow at a low best-effort level). Threads and processes it starts
// afterwards inherit it. Best effort: a refusal leaves the thread as it was.
// Only for threads made for such work: an unprivileged thread cannot raise
// its priority again.
void lower_thread_priority();

}  // namespace dusklane::runtime
