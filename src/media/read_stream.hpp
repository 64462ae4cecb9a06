#pragma once

// A read-only input for the tag library that keeps the read position in
// memory and reads through a window cache with pread, so the many small
// seeks and reads of tag parsing cost no system calls of their own.

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>

#include "platform/unique_fd.hpp"

namespace dusklane::media {

class ReadStream final : public TagLib::IOStream {
 public:
  explicit ReadStream(const std::string& path);

  TagLib::FileName name() const override { return path_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return static_cast<bool>(fd_); }
  void seek(long offset, Position position = Beginning) override;
  long tell() const override { return static_cast<long>(position_); }
  long length() override { return static_cast<long>(length_); }
  void truncate(long) override {}

 private:
  // Makes [offset, offset + length) available in the window, as far as the file reaches.
  void fill_window(std::uint64_t offset, std::uint64_t length);

  std::string path_;
  UniqueFd fd_;
  std::uint64_t length_ = 0;
  std::uint64_t position_ = 0;
  std::string window_;
  std::uint64_t window_start_ = 0;
};

}  // namespace dusklane::media
