// A download run in a process of its own, for the trials a test cannot stage
// in its own process: killing the run mid-download, and a full disk (a small
// tmpfs mounted over the offline folder in a private mount namespace, or a
// file-size limit where no mount can be made).
//
//   dusklane_offline_download_child DB ORIGIN USER PASSWORD (--tmpfs BYTES | --file-size-limit BYTES | --) REF...
//
// Prints each progress event ("event <json>"), the answer ("ok <n>" or
// "error <text>") and, before the namespace goes, the files left in the
// offline folder ("file <name> <size>"). Exits 77 when no tmpfs can be mounted.

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server/offline_commands.hpp"

namespace {

namespace fs = std::filesystem;

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A private mount namespace (with a user namespace when not root) and a
// tmpfs of `bytes` over `folder`.
bool mount_small_tmpfs(const fs::path& folder, const std::string& bytes) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  fs::create_directories(folder);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + bytes).c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: " << argv[0] << " DB ORIGIN USER PASSWORD [--tmpfs N | --file-size-limit N] REF...\n";
    return 2;
  }
  const fs::path db_path = argv[1];
  const fs::path folder = db_path.parent_path() / "offline-cache";
  dusklane::AppSettings settings;
  settings.library_source = dusklane::LibrarySource::tessan_backend;
  settings.tessan_backend_url = argv[2];
  settings.tessan_backend_username = argv[3];
  settings.tessan_backend_password = argv[4];
  int next = 5;
  const std::string option = argv[next];
  if (option == "--tmpfs") {
    if (!mount_small_tmpfs(folder, argv[next + 1])) return 77;
    next += 2;
  } else if (option == "--") {
    next += 1;
  } else if (option == "--file-size-limit") {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlim_t limit = std::stoull(argv[next + 1]);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) return 3;
    next += 2;
  }
  const std::vector<std::string> references(argv + next, argv + argc);

  const dusklane::EventSink events = [](std::string_view, std::string payload) {
    std::cout << "event " << payload << std::endl;
  };
  const auto answer = dusklane::server::run_offline_downloads(db_path, settings, references, events, {});
  if (answer) {
    std::cout << "ok " << answer->size() << "\n";
  } else {
    std::cout << "error " << answer.error() << "\n";
  }
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::cout << "file " << it->path().filename().string() << " " << fs::file_size(it->path(), error) << "\n";
  }
  return 0;
}
