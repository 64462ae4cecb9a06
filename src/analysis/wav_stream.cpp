/*
 * Decodes a WAVE stream that arrives in pieces of arbitrary size. Until the format is known,
 * push() gathers bytes in pending_ and read_header() scans them from the start each time. Once the
 * data chunk appears, the header is dropped and pending_ holds sample bytes instead. From then on
 * each push() first completes the frame left over from before, decodes the whole frames of the new
 * piece directly, and keeps the remainder for the next call.
 */
#include "analysis/wav_stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dusklane::analysis {
namespace {

constexpr std::uint16_t kIntegerFormat = 1;
constexpr std::uint16_t kFloatFormat = 3;
constexpr std::uint16_t kExtensibleFormat = 0xFFFE;
constexpr std::size_t kMaxHeader = 1 << 20;
constexpr unsigned kMaxChannels = 32;

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Goes from the highest byte down; the unsigned cast keeps bytes above 0x7F from being
  // sign-extended. Bytes 44 AC 00 00 give 44100.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
}

std::optional<SampleEncoding> encoding_of(std::uint16_t tag, std::uint16_t bits) {
  if (tag == kFloatFormat && bits == 32) return SampleEncoding::float32;
  if (tag != kIntegerFormat) return std::nullopt;
  switch (bits) {
    case 16: return SampleEncoding::int16;
    case 24: return SampleEncoding::int24;
    case 32: return SampleEncoding::int32;
    default: return std::nullopt;
  }
}

std::size_t bytes_per_sample(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::int16: return 2;
    case SampleEncoding::int24: return 3;
    case SampleEncoding::float32:
    case SampleEncoding::int32: return 4;
  }
  return 4;
}

template <typename Integer>
Integer load(const char* at) {
  Integer value;
  // Copied rather than read through a cast pointer, since samples can start at unaligned
  // addresses, as 24-bit ones do.
  std::memcpy(&value, at, sizeof value);
  return value;
}

// `count` samples as the floats ffmpeg converts them to: integers scaled
// so that full scale is 1, exactly where they have 24 bits or fewer.
void decode(SampleEncoding encoding, const char* in, std::size_t count, float* out) {
  static_assert(std::endian::native == std::endian::little, "samples arrive little-endian");
  constexpr float kScale16 = 1.0f / 32768.0f;
  constexpr float kScale32 = 1.0f / 2147483648.0f;
  switch (encoding) {
    case SampleEncoding::float32: std::copy_n(in, count * sizeof(float), reinterpret_cast<char*>(out)); return;
    case SampleEncoding::int16:
      // -32768 becomes -1 and 16384 becomes 0.5.
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(load<std::int16_t>(in + 2 * i)) * kScale16;
      return;
    case SampleEncoding::int24:
      // The three bytes as the top of a 32-bit integer: four read at once,
      // the fourth (the next sample's) shifted out, but for the last sample.
      if (count == 0) return;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        out[i] = static_cast<float>(static_cast<std::int32_t>(load<std::uint32_t>(in + 3 * i) << 8)) * kScale32;
      }
      {
        const auto* last = reinterpret_cast<const unsigned char*>(in + 3 * (count - 1));
        // Same layout as in the loop, with the low byte zero: bytes 00 00 40 become 0x40000000,
        // which scales to 0.5.
        const auto value = static_cast<std::int32_t>(std::uint32_t{last[0]} << 8 | std::uint32_t{last[1]} << 16 |
                                                     std::uint32_t{last[2]} << 24);
        out[count - 1] = static_cast<float>(value) * kScale32;
      }
      return;
    case SampleEncoding::int32:
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(load<std::int32_t>(in + 4 * i)) * kScale32;
      return;
  }
}

}  // namespace

// Success with format_ still unset means that more bytes are needed; an error means the stream
// cannot be used.
Status WavSampleStream::read_header() {
  const std::string_view bytes = pending_;
  if (bytes.size() < 12) return {};
  if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return fail("The decoded audio is not a WAVE stream");
  std::optional<WavFormat> format;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = le32(bytes, at + 4);
    if (id == "data") {
      if (!format) return fail("The decoded audio has no format before its samples");
      format_ = format;
      sample_bytes_ = bytes_per_sample(format->encoding);
      // Leaves pending_ starting at the first sample byte. The views into it are stale from here
      // on, so nothing may read them afterwards.
      pending_.erase(0, at + 8);
      return {};
    }
    // Chunk bodies are padded to an even length: a size of 5 takes 8 + 5 + 1 = 14 bytes.
    const std::size_t next = at + 8 + size + (size & 1);
    if (next > bytes.size()) break;  // the chunk is still arriving
    if (id == "fmt ") {
      // The fields read below reach 16 bytes into the body; the check above has made sure that the
      // whole chunk is in hand.
      if (size < 16) return fail("The decoded audio has a short format chunk");
      std::uint16_t tag = le16(bytes, at + 8);
      const std::uint16_t channels = le16(bytes, at + 10);
      const std::uint32_t rate = le32(bytes, at + 12);
      const std::uint16_t bits = le16(bytes, at + 22);
      std::uint32_t mask = 0;
      // The extensible form names its real sample type further in, so the tag is replaced before
      // the encoding is chosen.
      if (tag == kExtensibleFormat && size >= 40) {
        mask = le32(bytes, at + 28);
        tag = le16(bytes, at + 32);  // the sub-format's leading field
      }
      const auto encoding = encoding_of(tag, bits);
      if (!encoding || channels == 0 || channels > kMaxChannels || rate == 0) {
        return fail("The decoded audio is neither 32-bit float nor 16, 24 or 32-bit integer samples");
      }
      format = WavFormat{rate, channels, mask, *encoding};
    }
    at = next;
  }
  // Reached while no data chunk has been found; bounds how much is buffered, also when a chunk
  // claims a huge size.
  if (bytes.size() > kMaxHeader) return fail("The decoded audio has no samples");
  return {};
}

Result<std::span<const float>> WavSampleStream::push(std::string_view bytes) {
  if (failure_) return fail(*failure_);
  frames_.clear();
  if (!format_) {
    pending_.append(bytes);
    if (auto header = read_header(); !header) {
      failure_ = error_text(header.error());
      return fail(std::move(header.error()));
    }
    if (!format_) return std::span<const float>();
    // This piece now lies in pending_; without emptying it, its samples would be decoded twice.
    bytes = {};
  }
  const std::size_t frame_bytes = sample_bytes_ * format_->channels;
  // The frames in hand from earlier pieces (the header's, or one partly
  // arrived), completed from this one.
  if (!pending_.empty()) {
    // With 4-byte frames and 6 bytes pending, 2 are missing; the outer remainder turns a full 4
    // into 0 when pending_ already ends on a frame boundary.
    const std::size_t missing = (frame_bytes - pending_.size() % frame_bytes) % frame_bytes;
    const std::size_t taken = std::min(missing, bytes.size());
    pending_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    const std::size_t whole = pending_.size() / frame_bytes * frame_bytes;
    // Counts samples over all channels, not frames.
    frames_.resize(whole / sample_bytes_);
    decode(format_->encoding, pending_.data(), frames_.size(), frames_.data());
    pending_.erase(0, whole);
  }
  // If bytes are left here, pending_ is empty: the step above took all that was missing. The tail
  // appended below therefore starts on a frame boundary.
  const std::size_t whole = bytes.size() / frame_bytes * frame_bytes;
  const std::size_t before = frames_.size();
  frames_.resize(before + whole / sample_bytes_);
  decode(format_->encoding, bytes.data(), whole / sample_bytes_, frames_.data() + before);
  pending_.append(bytes.substr(whole));
  return std::span<const float>(frames_);
}

}  // namespace dusklane::analysis
