#pragma once

// The library size a benchmark runs at: `--tracks N` among its arguments
// (default 50,000). Removes the option from argv so that the benchmark's own
// arguments keep their places.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dusklane::bench {

inline constexpr int kDefaultTracks = 50'000;

inline int take_track_count(int& argc, char** argv) {
  int tracks = kDefaultTracks;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--tracks") continue;
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    const auto [end, error] = std::from_chars(value, value + std::strlen(value), tracks);
    if (error != std::errc() || *end != '\0' || tracks < 1) {
      std::fprintf(stderr, "--tracks takes a positive number of tracks\n");
      std::exit(2);
    }
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    break;
  }
  return tracks;
}

}  // namespace dusklane::bench
