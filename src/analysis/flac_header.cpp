#include "analysis/flac_header.hpp"

#include <array>
#include <fstream>

namespace dusklane::analysis {
namespace {

constexpr std::size_t kId3HeaderBytes = 10;
// "fLaC", the block header and STREAMINFO as far as the sample depth.
constexpr std::size_t kFlacHeadBytes = 4 + 4 + 14;
constexpr unsigned kStreamInfoType = 0;
constexpr unsigned kStreamInfoBytes = 34;

template <std::size_t N>
bool read_at(std::ifstream& in, std::streamoff at, std::array<unsigned char, N>& out) {
  in.seekg(at);
  in.read(reinterpret_cast<char*>(out.data()), N);
  return in.gcount() == static_cast<std::streamsize>(N);
}

}  // namespace

std::optional<unsigned> flac_sample_bits(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, kId3HeaderBytes> id3{};
  if (!in || !read_at(in, 0, id3)) return std::nullopt;
  std::streamoff start = 0;
  if (id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3') {
    // Its size in 7-bit bytes, not counting the header or a footer.
    std::streamoff size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = size << 7 | (id3[i] & 0x7F);
    const bool footer = id3[5] & 0x10;
    start = static_cast<std::streamoff>(kId3HeaderBytes) * (footer ? 2 : 1) + size;
  }
  std::array<unsigned char, kFlacHeadBytes> head{};
  if (!read_at(in, start, head)) return std::nullopt;
  if (head[0] != 'f' || head[1] != 'L' || head[2] != 'a' || head[3] != 'C') return std::nullopt;
  const unsigned type = head[4] & 0x7F;
  const unsigned length = unsigned{head[5]} << 16 | unsigned{head[6]} << 8 | head[7];
  if (type != kStreamInfoType || length != kStreamInfoBytes) return std::nullopt;
  // After the block and frame sizes (10 bytes), the rate (20 bits) and the
  // channels (3 bits), the depth less one (5 bits).
  const unsigned bits = ((head[8 + 12] & 0x01) << 4 | head[8 + 13] >> 4) + 1;
  return bits >= 4 ? std::optional(bits) : std::nullopt;
}

}  // namespace dusklane::analysis
