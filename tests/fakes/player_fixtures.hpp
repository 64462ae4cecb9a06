#pragma once

// Helpers for tests that run real players: a short temporary directory (the
// socket path must fit a socket address), wrapper scripts standing in for
// the player executable, generated audio files and an event collector.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dusklane::fakes {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Player stand-ins, written as executable scripts into `dir`.
enum class PlayerScript {
  real,       // the installed mpv without audio output
  exits,      // ends at once
  silent,     // runs but never opens its socket
  guardless,  // the installed mpv without the guard script
};
std::filesystem::path write_player_script(const std::filesystem::path& dir, PlayerScript kind);

// The process ids of every start of a script from write_player_script.
std::vector<int> started_pids(const std::filesystem::path& script);

// A sine tone in the test's working folder (generated once).
std::filesystem::path tone_file(const std::string& name, double seconds, int frequency = 440);

// True while a process with this id exists (and is not a zombie).
bool process_alive(int pid);

// Polls `condition` until it holds or `limit` passes; the result says which.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

// Collects events from a listener thread.
class EventLog {
 public:
  void add(std::string name, std::string payload);
  std::vector<std::pair<std::string, std::string>> events() const;
  // Waits for an event whose payload contains `needle`.
  bool wait_for(const std::string& name, const std::string& needle,
                std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace dusklane::fakes
