// Start-up time: from the moment the program is started to the end of the
// first page load, with an empty library, measured on the real program
// driven through WebKitWebDriver. Run it under a display, for example:
//
//   xvfb-run -a build/bench/startup/dusklane_startup_bench [runs]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e/webdriver_client.hpp"

namespace fs = std::filesystem;
using dusklane::e2e::WebDriverSession;

namespace {

// The wall-clock time (ms since the epoch) at which the page's load event
// finished.
constexpr const char* kLoadEnd = R"JS(
  const done = arguments[arguments.length - 1];
  const report = () => setTimeout(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    done(performance.timeOrigin + navigation.loadEventEnd);
  }, 0);
  if (document.readyState === 'complete') report(); else addEventListener('load', report);
)JS";

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path root = fs::temp_directory_path() / ("dusklane-startup-bench-" + std::to_string(::getpid()));
  std::vector<double> figures;

  for (int run = 0; run < runs; ++run) {
    fs::remove_all(root);
    fs::create_directories(root / "home");
    // The launcher notes the time and becomes the program.
    const fs::path launcher = root / "launch";
    std::ofstream(launcher) << "#!/bin/sh\ndate +%s%N > '" << (root / "started").string() << "'\nexec '"
                            << DUSKLANE_BINARY << "' \"$@\"\n";
    fs::permissions(launcher, fs::perms::owner_all);

    auto session = WebDriverSession::start(
        launcher, {"--automation"},
        {{"HOME", (root / "home").string()}, {"XDG_DATA_HOME", (root / "home/.local/share").string()}});
    if (!session) {
      std::fprintf(stderr, "%s\n", session.error().full_text().c_str());
      return 1;
    }
    auto load_end = (*session)->execute_async(kLoadEnd);
    if (!load_end) {
      std::fprintf(stderr, "%s\n", load_end.error().full_text().c_str());
      return 1;
    }
    const double started_ms = std::stod(read_text(root / "started")) / 1e6;
    figures.push_back(load_end->get<double>() - started_ms);
    (void)(*session)->close_window();
  }
  fs::remove_all(root);

  std::sort(figures.begin(), figures.end());
  std::printf("start-up to first page load, empty library (%d runs): median %.0f ms, min %.0f ms, max %.0f ms\n", runs,
              figures[figures.size() / 2], figures.front(), figures.back());
  return 0;
}
