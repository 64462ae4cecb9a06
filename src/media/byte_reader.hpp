#pragma once

// Positioned reads from a file for the small container parsers that fill in
// what the tag library does not read (FLAC stream info, ADTS frames, AIFF
// text chunks).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/unique_fd.hpp"

namespace dusklane::media {

class ByteReader {
 public:
  // A reader of `path`; check it with `is_open()`.
  explicit ByteReader(const std::string& path);

  bool is_open() const { return static_cast<bool>(fd_); }
  // Exactly `length` bytes at `offset`, or nothing on a short read or error.
  std::optional<std::string> read_at(std::uint64_t offset, std::size_t length) const;
  std::optional<std::uint64_t> size() const;

 private:
  UniqueFd fd_;
};

inline std::uint32_t big_endian(const std::string& bytes, std::size_t offset, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

}  // namespace dusklane::media
