// The end of the process once the window has closed: commands may still run
// on other threads, so nothing they use may be destroyed under them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/exit_handling.hpp"
#include "platform/runtime.hpp"

namespace dusklane {
namespace {

// Stands for what a command uses through a function-local static (the
// secret store, a queue of writes): its destructor marks it gone and gives
// a running command the time to meet it.
struct SharedByCommands {
  std::atomic<bool> gone = false;
  ~SharedByCommands() {
    gone = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
};

SharedByCommands& shared_by_commands() {
  static SharedByCommands shared;
  return shared;
}

TEST(ExitHandling, EndsWithItsStatusWhileACommandStillUsesWhatStaticsHold) {
  EXPECT_EXIT(
      {
        std::atomic<bool> running = false;
        runtime::runtime().workers().post([&running](std::stop_token) {
          SharedByCommands& shared = shared_by_commands();
          running = true;
          while (true) {
            if (shared.gone) std::abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
        while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        end_process(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace dusklane
