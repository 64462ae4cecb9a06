/*
 * Writes files through plain system calls and decides which sources the player may get, and in
 * which way. The writer reports failures as errors that carry errno and the path. The two checks
 * are independent: one looks only at a source's text, the other asks the file system.
 */
#include "mpv/files.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/unique_fd.hpp"

namespace dusklane::mpv {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return fail(Error::os(errno, "open " + path.string()));
  while (!bytes.empty()) {
    ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    // An interrupted call is repeated with the same bytes; a short write drops only what was
    // written, and the loop goes on.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(Error::os(errno, "write " + path.string()));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only at close, so its result counts too. Releasing the
  // descriptor first keeps UniqueFd from closing it twice.
  if (::close(fd.release()) != 0) return fail(Error::os(errno, "close " + path.string()));
  return {};
}

bool fits_playlist_file(std::string_view source) {
  // The player's own notion of white space: ASCII only.
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  // The empty test must come first, since front() and back() need a character. Spaces inside a
  // source are fine.
  return !source.empty() && source.find_first_of("\n\r") == std::string_view::npos && source.front() != '#' &&
         kWhiteSpace.find(source.front()) == std::string_view::npos &&
         kWhiteSpace.find(source.back()) == std::string_view::npos;
}

Status check_local_audio_file(std::string_view path) {
  const std::string text(path);
  struct stat info;
  // This runs before the absolute-path test, so a missing relative path is reported as missing.
  if (::stat(text.c_str(), &info) != 0) return fail("Audio file does not exist");
  if (!path.starts_with('/')) return fail("Audio file path must be absolute");
  if (S_ISDIR(info.st_mode)) return fail("Audio file is a directory");
  if (!S_ISREG(info.st_mode)) return fail("Audio file is not a regular file");
  struct statfs volume;
  if (::statfs(text.c_str(), &volume) != 0) return fail("Audio file does not exist");
  constexpr decltype(volume.f_type) kKernelFileSystems[] = {PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEBUGFS_MAGIC,
                                                            TRACEFS_MAGIC,    SECURITYFS_MAGIC, EFIVARFS_MAGIC};
  if (std::ranges::find(kKernelFileSystems, volume.f_type) != std::end(kKernelFileSystems)) {
    return fail("Audio file is not a regular file");
  }
  return {};
}

}  // namespace dusklane::mpv
