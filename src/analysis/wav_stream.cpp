#include "analysis/wav_stream.hpp"

#include <bit>
#include <cstring>

namespace dusklane::analysis {
namespace {

constexpr std::uint16_t kFloatFormat = 3;
constexpr std::uint16_t kExtensibleFormat = 0xFFFE;
constexpr std::size_t kMaxHeader = 1 << 20;
constexpr unsigned kMaxChannels = 32;

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

Status WavFloatStream::read_header() {
  const std::string_view bytes = pending_;
  if (bytes.size() < 12) return {};
  if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return fail("The decoded audio is not a WAVE stream");
  std::optional<WavFormat> format;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = le32(bytes, at + 4);
    if (id == "data") {
      if (!format) return fail("The decoded audio has no format before its samples");
      format_ = format;
      pending_.erase(0, at + 8);
      return {};
    }
    const std::size_t next = at + 8 + size + (size & 1);
    if (next > bytes.size()) break;  // the chunk is still arriving
    if (id == "fmt ") {
      if (size < 16) return fail("The decoded audio has a short format chunk");
      std::uint16_t tag = le16(bytes, at + 8);
      const std::uint16_t channels = le16(bytes, at + 10);
      const std::uint32_t rate = le32(bytes, at + 12);
      const std::uint16_t bits = le16(bytes, at + 22);
      std::uint32_t mask = 0;
      if (tag == kExtensibleFormat && size >= 40) {
        mask = le32(bytes, at + 28);
        tag = le16(bytes, at + 32);  // the sub-format's leading field
      }
      if (tag != kFloatFormat || bits != 32 || channels == 0 || channels > kMaxChannels || rate == 0) {
        return fail("The decoded audio is not 32-bit float samples");
      }
      format = WavFormat{rate, channels, mask};
    }
    at = next;
  }
  if (bytes.size() > kMaxHeader) return fail("The decoded audio has no samples");
  return {};
}

Result<std::span<const float>> WavFloatStream::push(std::string_view bytes) {
  if (failure_) return fail(*failure_);
  frames_.clear();
  if (!format_) {
    pending_.append(bytes);
    if (auto header = read_header(); !header) {
      failure_ = error_text(header.error());
      return fail(std::move(header.error()));
    }
    if (!format_) return std::span<const float>();
    bytes = {};
  }
  static_assert(std::endian::native == std::endian::little, "samples arrive as f32le");
  const std::size_t frame_bytes = 4 * format_->channels;
  const std::size_t whole = (pending_.size() + bytes.size()) / frame_bytes * frame_bytes;
  if (whole == 0) {
    pending_.append(bytes);
    return std::span<const float>();
  }
  frames_.resize(whole / 4);
  char* out = reinterpret_cast<char*>(frames_.data());
  const std::size_t from_pending = std::min(pending_.size(), whole);
  if (from_pending > 0) std::memcpy(out, pending_.data(), from_pending);
  if (whole > from_pending) std::memcpy(out + from_pending, bytes.data(), whole - from_pending);
  pending_.erase(0, from_pending);
  pending_.append(bytes.substr(whole - from_pending));
  return std::span<const float>(frames_);
}

}  // namespace dusklane::analysis
