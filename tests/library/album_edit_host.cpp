// A stand-in for the program, for tests that kill it during an album file
// job and then start it again:
//   album_edit_host edit DATABASE GENRE PATH...
//     saves the album genre in "write_to_files" mode and waits to be killed
//     while its file job runs;
//   album_edit_host start DATABASE
//     does what the program's start does with the album file jobs, loads the
//     library as the first page load does and prints its notice.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "library/local_access.hpp"
#include "library/commands.hpp"

using namespace dusklane;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 4 && args[0] == "edit") {
    const std::vector<std::string> paths(args.begin() + 3, args.end());
    auto answer = library::save_album_genre(args[1], "Album", std::nullopt, paths, args[2],
                                            MetadataEditMode::write_to_files);
    if (!answer) {
      std::fprintf(stderr, "%s\n", answer.error().c_str());
      return 1;
    }
    while (true) ::pause();
  }
  if (args.size() == 2 && args[0] == "start") {
    library::finish_interrupted_album_file_jobs(args[1]);
    library::LocalLibraryAccess library(args[1], AppSettings{});
    auto state = library.load_library_state();
    if (!state) {
      std::fprintf(stderr, "%s\n", error_text(state.error()).c_str());
      return 1;
    }
    std::printf("%s", state->startup_notice.value_or("").c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: %s edit DATABASE GENRE PATH... | start DATABASE\n", argv[0]);
  return 2;
}
