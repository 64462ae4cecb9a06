/*
 * Walks a directory tree depth first and hands the entries to the caller's callbacks, a folder
 * before its contents. Walker opens a subfolder relative to its parent's descriptor and passes the
 * result to DirStream, which owns it while the folder is read. One path buffer is shared by the
 * whole recursion, growing by a name on the way down and cut back afterwards. An entry or
 * subfolder that fails is reported and the walk goes on with its siblings.
 */
#include "library/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/unique_fd.hpp"

namespace dusklane::library {
namespace {

// An open directory stream; closes it (and its descriptor) on destruction.
class DirStream {
 public:
  // Ownership of the descriptor passes to the stream only when fdopendir succeeds; otherwise fd
  // still closes it.
  explicit DirStream(UniqueFd fd) {
    if (!fd) return;
    dir_ = ::fdopendir(fd.get());
    if (dir_) fd.release();
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (dir_) ::closedir(dir_);
  }

  explicit operator bool() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }
  // The next entry, or null at the end or on a read error (errno tells).
  dirent* next() {
    // readdir returns null both at the end and on failure, so a stale errno would make a normal
    // end look like an error.
    errno = 0;
    return ::readdir(dir_);
  }

 private:
  DIR* dir_ = nullptr;
};

EntryType type_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::file;
  if (S_ISDIR(mode)) return EntryType::directory;
  if (S_ISLNK(mode)) return EntryType::symlink;
  return EntryType::other;
}

class Walker {
 public:
  explicit Walker(const WalkCallbacks& callbacks) : callbacks_(callbacks) {}

  void walk_root(const std::string& root) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) {
      report(root, errno);
      return;
    }
    WalkEntry entry{0, root, root, type_from_mode(info.st_mode), -1};
    if (callbacks_.on_entry(entry) == WalkStep::skip_subtree) return;
    if (entry.type != EntryType::directory) return;
    std::string path = root;
    walk_directory(UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path, 1);
  }

 private:
  void walk_directory(UniqueFd fd, std::string& path, int depth) {
    if (!fd) {
      report(path, errno);
      return;
    }
    DirStream dir(std::move(fd));
    if (!dir) {
      report(path, errno);
      return;
    }
    const std::size_t base_length = path.size();
    // Root "/" plus "etc" has to give "/etc", not "//etc".
    const bool root_ends_with_slash = !path.empty() && path.back() == '/';
    while (dirent* raw = dir.next()) {
      std::string_view name = raw->d_name;
      if (name == "." || name == "..") continue;
      // Drops the previous entry's name from the shared buffer.
      path.resize(base_length);
      if (!root_ends_with_slash) path += '/';
      path += name;

      std::optional<EntryType> known = type_from_dirent(dir.fd(), *raw, path);
      if (!known) continue;  // reported already
      const EntryType type = *known;
      // path and name are views into the shared buffer, valid only during the callback, since the
      // next name overwrites or reallocates it.
      WalkEntry entry{depth, path, std::string_view(path).substr(path.size() - name.size()), type, dir.fd()};
      if (callbacks_.on_entry(entry) == WalkStep::skip_subtree || type != EntryType::directory) {
        continue;
      }
      // If the folder was swapped for a link since it was listed, O_NOFOLLOW makes the open fail,
      // and the path is reported instead of entered.
      UniqueFd child(::openat(dir.fd(), raw->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      walk_directory(std::move(child), path, depth + 1);
    }
    // Still the errno of the last readdir, as next() clears it before that call and nothing runs
    // in between.
    if (errno != 0) {
      path.resize(base_length);
      report(path, errno);
    }
    path.resize(base_length);
  }

  // The entry's own type; asks the file system only when the folder listing
  // does not say. Nothing when that question fails (the failure is reported).
  std::optional<EntryType> type_from_dirent(int dir_fd, const dirent& raw, const std::string& path) {
    switch (raw.d_type) {
      case DT_REG: return EntryType::file;
      case DT_DIR: return EntryType::directory;
      case DT_LNK: return EntryType::symlink;
      case DT_UNKNOWN: break;
      default: return EntryType::other;
    }
    struct stat info {};
    if (::fstatat(dir_fd, raw.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      report(path, errno);
      return std::nullopt;
    }
    return type_from_mode(info.st_mode);
  }

  void report(std::string_view path, int error) {
    if (callbacks_.on_error) callbacks_.on_error(WalkError{path, error});
  }

  const WalkCallbacks& callbacks_;
};

}  // namespace

void walk(const std::string& root, const WalkCallbacks& callbacks) { Walker(callbacks).walk_root(root); }

}  // namespace dusklane::library
