#include "media/read_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace dusklane::media {
namespace {

constexpr std::uint64_t kWindowSize = 64 * 1024;

}  // namespace

ReadStream::ReadStream(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat info {};
  if (fd_ && ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    length_ = static_cast<std::uint64_t>(info.st_size);
  } else {
    fd_.reset();
  }
}

void ReadStream::fill_window(std::uint64_t offset, std::uint64_t length) {
  // Callers read from inside the file, so the sum cannot wrap.
  const std::uint64_t needed_end = offset + std::min(length, length_ - offset);
  if (!window_.empty() && offset >= window_start_ && needed_end <= window_start_ + window_.size()) return;
  // Aligned windows also serve the backward scans for trailing tags.
  const std::uint64_t start = offset - offset % kWindowSize;
  const std::uint64_t end = std::min(std::max(needed_end, start + kWindowSize), length_);
  const std::uint64_t wanted = end > start ? end - start : 0;
  window_.resize(wanted);
  window_start_ = start;
  std::size_t done = 0;
  while (done < wanted) {
    ssize_t got = ::pread(fd_.get(), window_.data() + done, wanted - done, static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  window_.resize(done);
}

TagLib::ByteVector ReadStream::readBlock(unsigned long length) {
  if (!fd_ || length == 0 || position_ >= length_) return {};
  fill_window(position_, length);
  if (position_ < window_start_ || position_ >= window_start_ + window_.size()) return {};
  const std::uint64_t from = position_ - window_start_;
  const std::uint64_t count = std::min<std::uint64_t>({length, window_.size() - from, UINT_MAX});
  position_ += count;
  return TagLib::ByteVector(window_.data() + from, static_cast<unsigned int>(count));
}

void ReadStream::seek(long offset, Position position) {
  long base = 0;
  switch (position) {
    case Beginning: base = 0; break;
    case Current: base = static_cast<long>(position_); break;
    case End: base = static_cast<long>(length_); break;
  }
  // As with the tag library's own file stream (fseek), a seek to before the
  // start or beyond what a long can address fails and leaves the position
  // where it was; a seek past the end is allowed and reads nothing there.
  // Anything else (say, going back to the start) lets a damaged size field
  // send the parser over the same bytes again and again.
  long target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return;
  position_ = static_cast<std::uint64_t>(target);
}

}  // namespace dusklane::media
