// A stand-in for the program in the player lifetime test: it starts a player
// the way the program does, plays a file, says so by creating a file, and
// then waits to be killed.
//
//   dusklane_player_host <socket path> <player executable> <audio file> <ready file>

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "mpv/controller.hpp"

int main(int argc, char** argv) {
  using namespace dusklane;
  if (argc != 5) {
    std::cerr << "usage: dusklane_player_host <socket> <player> <audio file> <ready file>\n";
    return 2;
  }
  mpv::MpvController controller(argv[1], EqualizerPreset::flat, {}, std::filesystem::path(argv[2]));
  if (auto played = controller.play_queue({argv[3]}); !played) {
    std::cerr << played.error().full_text() << "\n";
    return 1;
  }
  std::ofstream(argv[4]) << *controller.child_pid() << "\n";
  for (;;) ::pause();
}
