/*
 * Converts byte strings to and from base64 and percent-encoded text. Base64 moves through a 24-bit
 * group, three bytes on one side and four 6-bit characters on the other, with a shorter last group
 * handled apart. Percent and form encoding share encode_bytes, steered by a byte set and a rule
 * for spaces. Nothing is kept between calls, and only base64_decode can refuse its input.
 */
#include "platform/encoding.hpp"

#include <cstdint>

namespace dusklane::encoding {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Value of a base64 character, or -1.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// With percent a space follows the set like any other byte; with plus it becomes "+" whatever the
// set holds.
enum class SpaceAs { percent, plus };

std::string encode_bytes(std::string_view bytes, const ByteSet& set, SpaceAs space) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == ' ' && space == SpaceAs::plus) {
      out.push_back('+');
    } else if (set.contains(byte)) {
      out.push_back('%');
      out.push_back(kUpperHex[byte >> 4]);
      out.push_back(kUpperHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Bytes the form serializer writes as "%XX"; a space is special-cased as "+".
constexpr ByteSet kFormEncoded = ByteSet::all_but_alphanumeric_and("*-._");

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Going through unsigned char stops a byte such as 0xFF from sign-extending and overwriting the
  // other bytes of the group.
  auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" gives 0x4D616E, cut from the top into 19, 22, 5 and 46: "TWFu".
    std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Alphabet[(group >> shift) & 0x3F]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "M" gives 0x4D0000, so 19 and 16, then two "=": "TQ==".
    std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
    out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The length is a multiple of four here, so a text that is not empty has at least four
  // characters and size() - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  std::size_t data_chars = text.size() - padding;
  for (std::size_t i = 0; i < data_chars; ++i) {
    int value = base64_value(static_cast<unsigned char>(text[i]));
    if (value < 0) return std::nullopt;  // also a "=" before the padding
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (i % 4 == 3) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
    }
  }
  // The last quantum: 3 characters carry 2 bytes (2 spare bits), 2 carry 1
  // byte (4 spare bits). Spare bits must be zero for the text to be canonical.
  if (padding == 1) {
    if (group & 0x3) return std::nullopt;
    // "TWE=" leaves 0x13584 in group: shifted by 10 its low byte is 0x4D, by 2 it is 0x61, giving
    // "Ma".
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  } else if (padding == 2) {
    if (group & 0xF) return std::nullopt;
    out.push_back(static_cast<char>(group >> 4));
  }
  return out;
}

std::string percent_encode(std::string_view bytes, const ByteSet& set) {
  return encode_bytes(bytes, set, SpaceAs::percent);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is copied as it stands. Decoded
    // bytes are not read again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string form_urlencode_component(std::string_view bytes) {
  return encode_bytes(bytes, kFormEncoded, SpaceAs::plus);
}

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [name, value] = pairs[i];
    if (i > 0) out.push_back('&');
    // Encoding each part before joining keeps its own "&" and "=" apart from the separators: "q"
    // with "a&b c" gives "q=a%26b+c".
    out += form_urlencode_component(name);
    out.push_back('=');
    out += form_urlencode_component(value);
  }
  return out;
}

}  // namespace dusklane::encoding
