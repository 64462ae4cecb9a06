// The program as shipped, except that the public metadata services are the
// fake ones a test started. Before launching it (as the fixture's program:
// `dusklane_e2e(... PROGRAM dusklane_test_build ...)`), a test starts
// fakes::FakeMetadataServices and writes their endpoints() into the
// program's HOME with write_service_file(); without that file the program
// refuses to start, so it never reaches the real services.

#include <cstdio>
#include <cstdlib>

#include "app/run.hpp"
#include "e2e/test_build/service_file.hpp"

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  auto services = dusklane::e2e::read_service_file(home ? home : "");
  if (!services) {
    std::fprintf(stderr, "%s\n", services.error().full_text().c_str());
    return 2;
  }
  return dusklane::run(argc, argv, *services);
}
