#include "mpv/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace dusklane::mpv {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return fail(Error::os(errno, "open " + path.string()));
  while (!bytes.empty()) {
    ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(Error::os(errno, "write " + path.string()));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd.release()) != 0) return fail(Error::os(errno, "close " + path.string()));
  return {};
}

}  // namespace dusklane::mpv
