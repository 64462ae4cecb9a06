/*
 * Keeps one mutex-guarded record of player pids and socket paths, and ends players by SIGKILL.
 * Players that are not in the record are found by scanning /proc and matching each process's
 * arguments against the launch options and a socket path. A path therefore has to be registered
 * before kill_all_mpv can find leftovers on it, whereas end_leftover_players is given its path
 * directly. Signals are sent and /proc is read without holding the mutex.
 */
#include "mpv/process_registry.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/unique_fd.hpp"

namespace dusklane::mpv {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<pid_t> pids;
  std::set<std::string> socket_paths;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: used at exit
  return *instance;
}

// A file of /proc/<pid>, or "" once that process is gone: reading it then
// fails with ESRCH part-way, which a stream would throw for.
std::string read_process_file(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A read that fails part-way discards what came before, so callers never see half a file.
      if (n < 0) bytes.clear();
      return bytes;
    }
  }
}

// The kernel ends each argument with a NUL byte, so "mpv\0--idle=yes\0" gives two strings. Empty
// arguments are kept, and a last argument without its NUL still counts. A process that is gone, or
// has no command line, gives an empty vector.
std::vector<std::string> read_cmdline(pid_t pid) {
  const std::string bytes = read_process_file(pid, "cmdline");
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    argv.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return argv;
}

std::vector<pid_t> running_pids() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir("/proc");
  if (!dir) return pids;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number, which skips entries such as "self" or "meminfo". Zero and
    // negative numbers must stay out because kill() takes them as process groups.
    if (ec == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  ::closedir(dir);
  return pids;
}

// Whether `pid` still runs; a zombie has already stopped playing.
bool is_running(pid_t pid) {
  const std::string stat = read_process_file(pid, "stat");
  // The process name stands in parentheses and may itself hold spaces or ")", so only the last ")"
  // ends it. In "42 (a) b) S 1" the state letter S is two characters after that one.
  const auto name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// Every process other than this one that is a player of ours on one of
// `socket_paths`.
std::vector<pid_t> players_on(const std::set<std::string>& socket_paths) {
  std::vector<pid_t> found;
  if (socket_paths.empty()) return found;
  const pid_t self = ::getpid();
  for (pid_t pid : running_pids()) {
    if (pid == self) continue;
    const auto argv = read_cmdline(pid);
    if (std::any_of(socket_paths.begin(), socket_paths.end(),
                    [&](const std::string& path) { return is_our_player(argv, path); })) {
      found.push_back(pid);
    }
  }
  return found;
}

}  // namespace

void register_mpv_pid(pid_t pid) {
  std::lock_guard lock(registry().mutex);
  registry().pids.push_back(pid);
}

void unregister_mpv_pid(pid_t pid) {
  std::lock_guard lock(registry().mutex);
  std::erase(registry().pids, pid);
}

// Returns a copy made under the lock, so the caller can walk it while other threads register
// players.
std::vector<pid_t> registered_mpv_pids() {
  std::lock_guard lock(registry().mutex);
  return registry().pids;
}

void register_socket_path(const std::filesystem::path& socket_path) {
  std::lock_guard lock(registry().mutex);
  registry().socket_paths.insert(socket_path.native());
}

bool is_our_player(const std::vector<std::string>& argv, const std::filesystem::path& socket_path) {
  const std::string socket_option = "--input-ipc-server=" + socket_path.native();
  // The whole argument has to match, so a player on "/run/a.sock2" is not taken for one on
  // "/run/a.sock".
  if (std::find(argv.begin(), argv.end(), socket_option) == argv.end()) return false;
  auto leading = std::begin(kLeadingLaunchOptions);
  // The leading options must stand next to each other in their order, but other arguments may come
  // before or after them.
  return std::search(argv.begin(), argv.end(), leading, std::end(kLeadingLaunchOptions)) != argv.end();
}

void end_leftover_players(const std::filesystem::path& socket_path) {
  using namespace std::chrono_literals;
  auto leftovers = players_on({socket_path.native()});
  for (pid_t pid : leftovers) ::kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (!leftovers.empty() && std::chrono::steady_clock::now() < deadline) {
    // SIGKILL takes effect asynchronously, so the pids are polled every 10 ms. When the deadline
    // passes, the function returns even if some are still running.
    std::erase_if(leftovers, [](pid_t pid) { return !is_running(pid); });
    if (!leftovers.empty()) std::this_thread::sleep_for(10ms);
  }
}

void kill_all_mpv() {
  std::vector<pid_t> pids;
  std::set<std::string> socket_paths;
  {
    std::lock_guard lock(registry().mutex);
    // Taking the pids out under the lock means a second call does not signal them again. The
    // socket paths are only copied, so a later call can still search by them.
    pids = std::exchange(registry().pids, {});
    socket_paths = registry().socket_paths;
  }
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : players_on(socket_paths)) ::kill(pid, SIGKILL);
}

void remove_ipc_endpoint(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace dusklane::mpv
