#pragma once

// Tests that kill the program in the middle of its work run a small stand-in
// for it: start it, wait until it is where the test wants it, kill it with
// SIGKILL (no clean-up of its own runs) and look at what it left.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace dusklane::stand_in {

// Asks `done` every 10 ms for up to 20 s.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Starts the stand-in; what it prints goes nowhere, its complaints to the
// test's output.
inline Result<process::Child> start(std::vector<std::string> argv) {
  process::Command command{.argv = std::move(argv)};
  command.stdout_mode = process::Stdio::null;
  return process::Child::spawn(std::move(command));
}

// Kills it and checks that the signal is what ended it.
inline void kill(process::Child& host) {
  ASSERT_TRUE(host.kill(SIGKILL));
  auto ended = host.wait();
  ASSERT_TRUE(ended);
  ASSERT_EQ(ended->signal, SIGKILL) << "the stand-in was not killed";
}

}  // namespace dusklane::stand_in
