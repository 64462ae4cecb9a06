/*
 * Builds cover file names from a hash of the title and image bytes, so the same input gives the
 * same name on every run and machine. The input passes through a four-word state eight bytes at a
 * time, then a closing word and the final rounds.
 */
#include "mpv/artwork.hpp"

#include <array>
#include <cstring>

namespace dusklane::mpv {
namespace {

// `bits` must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    // clang-format off
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    // clang-format on
  }
  // The word enters v3 before the round and v0 after it; changing either step changes every hash
  // and so every file name.
  void compress(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// Shifts place the bytes, so the result does not depend on the machine's byte order. `count` may
// be at most 8; 0 gives 0.
std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t siphash13(std::string_view input) {
  SipState state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t whole = input.size() / 8 * 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) state.compress(load_le(bytes + offset, 8));
  // The tail has 0 to 7 bytes, leaving the top byte free for the length modulo 256. For 20 bytes,
  // `whole` is 16, and this word holds the last 4 bytes with 20 on top.
  state.compress(load_le(bytes + whole, input.size() - whole) | (std::uint64_t{input.size() & 0xFF} << 56));
  state.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::string cover_file_name(std::string_view title, std::string_view image, std::string_view extension) {
  std::string hashed;
  hashed.reserve(title.size() + image.size());
  hashed.append(title).append(image);
  // Sixteen digits and the terminating zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(hashed)));
  return "cover-" + std::string(hex) + "." + std::string(extension);
}

std::string_view normalize_cover_extension(std::string_view extension) {
  for (std::string_view kept : {"webp", "jpeg", "png", "jpg"}) {
    if (extension == kept) return kept;
  }
  return "jpg";
}

}  // namespace dusklane::mpv
