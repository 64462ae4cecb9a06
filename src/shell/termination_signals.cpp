/*
 * Turns SIGINT, SIGTERM and SIGHUP into one ordinary callback: the signal handler only writes a
 * byte to a pipe, and a detached thread waiting on it runs the callback and ends the process.
 */
#include "shell/termination_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace dusklane::shell {
namespace {

int g_wake_fd = -1;

extern "C" void wake_signal_thread(int signal_number) {
  // errno is put back because the interrupted code may be about to read it.
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const auto written = write(g_wake_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

Status install_termination_handler(std::function<void()> on_signal) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::os(errno, "Unable to create the signal pipe"));
  // Non-blocking, so a full pipe cannot hang the signal handler.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  g_wake_fd = fds[1];

  struct sigaction action {};
  action.sa_handler = wake_signal_thread;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(signal_number, &action, nullptr) != 0) {
      return fail(Error::os(errno, "Unable to install the termination handler"));
    }
  }

  std::thread([read_fd = fds[0], on_signal = std::move(on_signal)] {
    unsigned char byte = 0;
    while (read(read_fd, &byte, 1) < 0 && errno == EINTR) {
    }
    if (on_signal) on_signal();
    // _exit skips exit handlers, so buffered output is flushed here.
    std::fflush(nullptr);
    _exit(0);
  }).detach();
  return {};
}

}  // namespace dusklane::shell
