/*
 * Provides what tests with real player processes need: a self-deleting folder, shell scripts that
 * start or imitate the player, tones made with sox, and ways to wait for results. Each script
 * appends its process id to a file beside it, which started_pids reads back and process_alive can
 * then check. EventLog gathers events from one thread while another blocks until a matching one is
 * there.
 */
#include "fakes/player_fixtures.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace dusklane::fakes {

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/dlp-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path write_player_script(const std::filesystem::path& dir, PlayerScript kind) {
  std::string body;
  std::string name;
  switch (kind) {
    case PlayerScript::real:
      name = "mpv-real";
      // exec replaces the shell, so the process id the script noted is the player's own.
      body = "exec /usr/bin/mpv --ao=null \"$@\"\n";
      break;
    case PlayerScript::exits:
      name = "mpv-exits";
      body = "exit 3\n";
      break;
    case PlayerScript::silent:
      name = "mpv-silent";
      body = "exec sleep 60\n";
      break;
    case PlayerScript::guardless:
      name = "mpv-guardless";
      // The loop takes each argument off the front and puts it back at the end unless it starts
      // with --script=, so the others keep their order: "--script=g a b" becomes "a b".
      body =
          "for arg do shift; case \"$arg\" in --script=*) ;; *) set -- \"$@\" \"$arg\";; esac; done\n"
          "exec /usr/bin/mpv --ao=null \"$@\"\n";
      break;
  }
  auto path = dir / name;
  // Each start notes its process id, so tests can check that none is left.
  std::ofstream(path) << "#!/bin/sh\necho $$ >> \"$0.pids\"\n" << body;
  // The temporary stream is closed when its statement ends, so the script is complete before it
  // becomes executable.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

std::filesystem::path tone_file(const std::string& name, double seconds, int frequency) {
  auto dir = std::filesystem::current_path() / "player-fixtures";
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  // An existing file is reused by name alone, so tones that differ in length or pitch need
  // different names.
  if (!std::filesystem::exists(path)) {
    std::string command = "sox -n -r 22050 -c 1 '" + path.string() + "' synth " + std::to_string(seconds) + " sine " +
                          std::to_string(frequency) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed for " + path.string());
  }
  return path;
}

std::vector<int> started_pids(const std::filesystem::path& script) {
  std::vector<int> pids;
  // A script that never ran has no such file; the reads then fail at once and the list stays
  // empty.
  std::ifstream file(script.string() + ".pids");
  for (int pid; file >> pid;) pids.push_back(pid);
  return pids;
}

bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, comm, state;
  // The third word of the stat file is the process state. Without such a process the file cannot
  // be read, and Z marks one that has ended but was not yet reaped.
  if (!(stat >> pid_text >> comm >> state)) return false;
  return state != "Z";
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check catches a condition that came true during the final sleep, and gives a zero
  // limit one try.
  return condition();
}

void EventLog::add(std::string name, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::move(name), std::move(payload));
  }
  // Notifying after the unlock lets a woken waiter take the mutex straight away.
  changed_.notify_all();
}

std::vector<std::pair<std::string, std::string>> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool EventLog::wait_for(const std::string& name, const std::string& needle, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate scans all events so far and is tested before any waiting, so an event that
  // arrived before the call counts too.
  return changed_.wait_for(lock, limit, [&] {
    for (const auto& [event, payload] : events_) {
      if (event == name && payload.find(needle) != std::string::npos) return true;
    }
    return false;
  });
}

}  // namespace dusklane::fakes
