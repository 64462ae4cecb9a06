/*
 * Prints a short version line if any argument is exactly --version, otherwise a title line; both
 * return 0.
 */
#include "lib/run.hpp"

#include <cstdio>
#include <cstring>

#include "lib/version.hpp"

namespace dusklane {

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("dusklane %s\n", kAppVersion);
      return 0;
    }
  }
  std::printf("Dusklane Audio Library %s\n", kAppVersion);
  return 0;
}

}  // namespace dusklane
