#include "media/container_info.hpp"

#include <algorithm>
#include <array>

#include "media/byte_reader.hpp"
#include "media/tag_items.hpp"
#include "platform/text.hpp"

namespace dusklane::media {

std::optional<FlacStreamInfo> read_flac_stream_info(const std::string& path) {
  ByteReader reader(path);
  if (!reader.is_open()) return std::nullopt;
  std::optional<std::string> marker = reader.read_at(0, 4);
  if (!marker || *marker != "fLaC") return std::nullopt;
  std::uint64_t offset = 4;
  while (true) {
    std::optional<std::string> header = reader.read_at(offset, 4);
    if (!header) return std::nullopt;
    const auto first = static_cast<unsigned char>((*header)[0]);
    const std::uint32_t length = big_endian(*header, 1, 3);
    offset += 4;
    if ((first & 0x7f) == 0) {
      if (length < 18) return std::nullopt;
      std::optional<std::string> block = reader.read_at(offset, 18);
      if (!block) return std::nullopt;
      const std::uint64_t v = (std::uint64_t{big_endian(*block, 10, 4)} << 32) | big_endian(*block, 14, 4);
      FlacStreamInfo info;
      if (std::uint32_t rate = static_cast<std::uint32_t>(v >> 44); rate != 0) info.sample_rate = rate;
      if (std::uint64_t bits = (v >> 36) & 0x1f; bits != 0) info.bit_depth = static_cast<std::uint8_t>(bits + 1);
      return info;
    }
    if (first & 0x80) return std::nullopt;  // last block, and no stream info seen
    offset += length;
  }
}

namespace {

// The size of an ID3v2 tag at the start of the file (header, body and footer), or 0.
std::uint64_t leading_id3v2_size(const ByteReader& reader) {
  std::optional<std::string> header = reader.read_at(0, 10);
  if (!header || header->compare(0, 3, "ID3") != 0) return 0;
  std::uint64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>((*header)[i]) & 0x7f);
  const bool has_footer = (static_cast<unsigned char>((*header)[5]) & 0x10) != 0;
  return 10 + size + (has_footer ? 10 : 0);
}

constexpr std::array<std::uint32_t, 13> kAdtsSampleRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                         22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

std::optional<AdtsInfo> read_adts_info(const std::string& path) {
  ByteReader reader(path);
  if (!reader.is_open()) return std::nullopt;
  std::uint64_t offset = leading_id3v2_size(reader);
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
  // Each frame header says the frame's length; read just the headers.
  while (std::optional<std::string> header = reader.read_at(offset, 7)) {
    const auto b0 = static_cast<unsigned char>((*header)[0]);
    const auto b1 = static_cast<unsigned char>((*header)[1]);
    if (b0 != 0xFF || (b1 & 0xF6) != 0xF0) break;  // sync word and layer 0
    const auto b2 = static_cast<unsigned char>((*header)[2]);
    const unsigned rate_index = (b2 >> 2) & 0x0F;
    if (rate_index >= kAdtsSampleRates.size()) break;
    const std::uint32_t frame_length = ((static_cast<unsigned char>((*header)[3]) & 0x03u) << 11) |
                                       (std::uint32_t{static_cast<unsigned char>((*header)[4])} << 3) |
                                       (static_cast<unsigned char>((*header)[5]) >> 5);
    if (frame_length < 7) break;
    const unsigned blocks = (static_cast<unsigned char>((*header)[6]) & 0x03) + 1;
    if (sample_rate == 0) sample_rate = kAdtsSampleRates[rate_index];
    frames += blocks;
    offset += frame_length;
  }
  if (frames == 0 || sample_rate == 0) return std::nullopt;
  return AdtsInfo{frames * 1024 * 1000 / sample_rate, sample_rate};
}

namespace {

// Drops a UTF-8 sequence left incomplete where a read stopped short of a chunk's end.
void drop_cut_character(std::string& bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (needed > back) bytes.resize(bytes.size() - back);
    return;
  }
}

// A text chunk's bytes as UTF-8, within the tag text limit; `cut` when the
// chunk goes on past them.
std::string chunk_text(std::string bytes, bool cut) {
  if (cut) drop_cut_character(bytes);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  if (text::is_valid_utf8(bytes)) return bytes;
  // Older files store these chunks in a single-byte encoding.
  std::string converted;
  for (unsigned char c : bytes) text::append_utf8(converted, c);
  cut_utf8(converted);
  return converted;
}

}  // namespace

std::optional<AiffText> read_aiff_text(const std::string& path) {
  ByteReader reader(path);
  if (!reader.is_open()) return std::nullopt;
  std::optional<std::string> form = reader.read_at(0, 12);
  if (!form || form->compare(0, 4, "FORM") != 0 ||
      (form->compare(8, 4, "AIFF") != 0 && form->compare(8, 4, "AIFC") != 0)) {
    return std::nullopt;
  }
  const std::uint64_t end = std::uint64_t{big_endian(*form, 4, 4)} + 8;
  AiffText text_chunks;
  std::uint64_t offset = 12;
  while (offset + 8 <= end) {
    std::optional<std::string> header = reader.read_at(offset, 8);
    if (!header) break;
    const std::string id = header->substr(0, 4);
    const std::uint32_t length = big_endian(*header, 4, 4);
    if (id == "NAME" || id == "AUTH") {
      // A damaged length must not decide how much is read.
      const std::size_t kept = std::min<std::size_t>(length, kMaxTagTextBytes);
      std::optional<std::string> body = reader.read_at(offset + 8, kept);
      if (!body) break;
      (id == "NAME" ? text_chunks.name : text_chunks.author) = chunk_text(std::move(*body), kept < length);
    }
    // Chunks are padded to an even length. Summed in 64 bits: in 32, a
    // length near 4 GiB wraps to nothing and the walk stands still.
    offset += std::uint64_t{8} + length + (length & 1);
  }
  return text_chunks;
}

}  // namespace dusklane::media
