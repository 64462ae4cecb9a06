// A stand-in for the program during a loudness run, for tests that kill it
// mid-run: measures every track of the library in the store given as the
// one argument, then exits.

#include <cstdio>

#include "analysis/loudness_run.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
    return 2;
  }
  dusklane::analysis::RunOptions options;
  options.max_workers = 2;
  auto counts = dusklane::analysis::analyze_loudness_library(argv[1], {}, options);
  return counts ? 0 : 1;
}
