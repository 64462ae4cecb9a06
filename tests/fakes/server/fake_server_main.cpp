// The fake library server as a program, for end-to-end runs: prints its port
// on stdout, then serves until SIGTERM or SIGINT.
//
//   dusklane_fake_server [--user NAME] [--password TEXT]

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "fakes/server/fake_library_server.hpp"

int main(int argc, char** argv) {
  dusklane::fakes::FakeLibraryServer::Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--user") {
      options.username = argv[i + 1];
    } else if (flag == "--password") {
      options.password = argv[i + 1];
    } else {
      argc = -1;
    }
  }
  if (argc < 0 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: dusklane_fake_server [--user NAME] [--password TEXT]\n");
    return 2;
  }

  // Block the stop signals before any thread starts, so that only sigwait
  // below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  dusklane::fakes::FakeLibraryServer server(options);
  std::cout << server.port() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
