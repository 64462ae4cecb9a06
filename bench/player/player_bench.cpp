// Latency of the player operations the page calls most, against the
// installed player (no audio output) holding a 10,000-entry queue.
// Prints the median and the slowest of each.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mpv/controller.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using dusklane::mpv::MpvController;

constexpr std::size_t kQueueLength = 10'000;
constexpr int kRounds = 30;

// Each call of `operation` is timed alone and gets its round number, so it can vary its request. A
// false result ends the measurement with a failure line and no figures. That keeps `millis` at
// kRounds entries for the statistics below, which need at least one.
void measure(const char* name, const std::function<bool(int)>& operation) {
  std::vector<double> millis;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    if (!operation(round)) {
      std::printf("%-32s failed in round %d\n", name, round);
      return;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(millis.begin(), millis.end());
  // With 30 sorted samples, index 15 is the upper of the two middle values, not their average.
  std::printf("%-32s median %7.2f ms   max %7.2f ms   (%d runs)\n", name, millis[millis.size() / 2], millis.back(),
              kRounds);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/dlb-XXXXXX";
  // mkdtemp writes the chosen name into `pattern`, so it must be a writable array and `dir` can
  // only be built afterwards.
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  const auto wrapper = dir / "mpv";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before it is run. `exec` replaces the shell with the player under the same process id.
  std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/mpv --ao=null \"$@\"\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  const auto tone = dir / "tone.wav";
  if (std::system(("sox -n -r 22050 -c 1 '" + tone.string() + "' synth 60 sine 440").c_str()) != 0) return 1;

  std::vector<std::string> queue;
  for (std::size_t i = 0; i < kQueueLength; ++i) {
    auto entry = dir / ("track-" + std::to_string(i) + ".wav");
    // The queue gets 10,000 distinct paths while only one minute of audio is stored.
    std::filesystem::create_symlink(tone, entry);
    queue.push_back(entry.string());
  }
  int status = 0;
  {
    MpvController controller(dir / "mpv.sock", dusklane::EqualizerPreset::vocal, {}, wrapper);
    // Timing starts after the controller is constructed, so construction is not counted.
    auto loaded = Clock::now();
    if (auto played = controller.play_queue(queue); !played) {
      std::printf("loading the queue failed: %s\n", played.error().full_text().c_str());
      status = 1;
    } else {
      std::printf("%-32s %7.2f ms (once)\n", "play_queue (10,000 entries)",
                  std::chrono::duration<double, std::milli>(Clock::now() - loaded).count());
      measure("play_queue_index", [&](int round) {
        // Steps of 331 give a different entry each round: 0, 331, 662, up to 9,599 in round 29.
        return controller
            .play_queue_index(static_cast<std::size_t>(round * 331) % kQueueLength,
                              static_cast<std::uint64_t>(round + 1))
            .has_value();
      });
      measure("append_queue (one entry)", [&](int) { return controller.append_queue({queue.front()}).has_value(); });
      measure("get_playback_state", [&](int) { return controller.playback_state().has_value(); });
      std::printf("player features: user-data %s, loadlist insert-at %s, targeted af-command %s\n",
                  controller.features().user_data ? "yes" : "no",
                  controller.features().loadlist_insert_at ? "yes" : "no",
                  controller.features().targeted_af_command ? "yes" : "no");
    }
  }
  // Also reached when loading failed. The links are removed themselves, not followed.
  std::filesystem::remove_all(dir);
  return status;
}
