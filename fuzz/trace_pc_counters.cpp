// Edge coverage for libFuzzer from code built by g++.
//
// g++ instruments with -fsanitize-coverage=trace-pc: a call to
// __sanitizer_cov_trace_pc at the start of every basic block. libFuzzer no
// longer accepts that form (its own handler stops the run), so the link
// redirects the calls here (-Wl,--wrap=__sanitizer_cov_trace_pc), and each
// pair of consecutive blocks bumps one counter in the section libFuzzer reads
// as extra counters, the way AFL counts edges. g++'s -fsanitize-coverage=
// trace-cmp callbacks go to libFuzzer unchanged, except those for floating
// point comparisons, which libFuzzer does not have: they are dropped here.
//
// This file itself must be built without coverage instrumentation.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 16;
thread_local std::uintptr_t previous_block = 0;

}  // namespace

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t dusklane_edge_counters[kCounters];

void __wrap___sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = (pc ^ (pc >> 16)) & (kCounters - 1);
  ++dusklane_edge_counters[block ^ previous_block];
  previous_block = block >> 1;
}

void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"
