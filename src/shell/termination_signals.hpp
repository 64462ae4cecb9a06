#pragma once

#include <functional>

#include "platform/error.hpp"

namespace dusklane::shell {

// Installs handlers for SIGINT, SIGTERM and SIGHUP. The first such signal
// wakes a dedicated thread (through a self-pipe, so no signal mask is
// blocked and child processes inherit none), which runs `on_signal` and then
// ends the process at once with status 0. Call once per process.
Status install_termination_handler(std::function<void()> on_signal);

}  // namespace dusklane::shell
