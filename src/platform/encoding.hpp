#pragma once

// Byte encodings used in URLs, HTTP headers and data URLs: base64,
// percent-encoding with named byte sets, and form encoding. Inputs are byte
// strings (a std::string_view may hold any bytes).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dusklane::encoding {

// --- Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks) ---------

std::string base64_encode(std::string_view bytes);

// Strict decoding: the length must be a multiple of four, padding must be
// exactly the canonical "=" or "==", and unused trailing bits must be zero.
// Anything else gives nothing.
std::optional<std::string> base64_decode(std::string_view text);

// --- Percent-encoding ------------------------------------------------------------

// The set of bytes that percent_encode writes as "%XX". Bytes outside the set
// are copied unchanged.
class ByteSet {
 public:
  // A set holding the C0 controls (0x00-0x1F) and every byte above 0x7E
  // (DEL and all bytes of non-ASCII characters), plus the ASCII characters
  // in `extra`.
  static consteval ByteSet controls_and_non_ascii_plus(std::string_view extra) {
    ByteSet set;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte < 0x20 || byte > 0x7E) set.add(static_cast<unsigned char>(byte));
    }
    for (char c : extra) set.add(static_cast<unsigned char>(c));
    return set;
  }

  // Every byte except the ASCII letters, digits and the characters in `kept`.
  static consteval ByteSet all_but_alphanumeric_and(std::string_view kept) {
    ByteSet set;
    for (int byte = 0; byte < 256; ++byte) {
      bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
      if (!alphanumeric && kept.find(static_cast<char>(byte)) == std::string_view::npos) {
        set.add(static_cast<unsigned char>(byte));
      }
    }
    return set;
  }

  constexpr bool contains(unsigned char byte) const { return (bits_[byte / 64] >> (byte % 64)) & 1u; }

 private:
  constexpr void add(unsigned char byte) { bits_[byte / 64] |= std::uint64_t{1} << (byte % 64); }
  std::array<std::uint64_t, 4> bits_{};
};

// Everything except A-Z, a-z, 0-9 and "-", ".", "_", "~" (RFC 3986's
// unreserved characters): the encoding for a value put into a URL as one
// opaque component (a path segment or a query value). A space becomes "%20".
inline constexpr ByteSet kUnreservedOnly = ByteSet::all_but_alphanumeric_and("-._~");

// The sets of the URL Standard, for URL parsing and serialisation.
inline constexpr ByteSet kUrlC0Control = ByteSet::controls_and_non_ascii_plus("");
inline constexpr ByteSet kUrlFragment = ByteSet::controls_and_non_ascii_plus(" \"<>`");
inline constexpr ByteSet kUrlQuery = ByteSet::controls_and_non_ascii_plus(" \"#<>");
inline constexpr ByteSet kUrlSpecialQuery = ByteSet::controls_and_non_ascii_plus(" \"#<>'");
inline constexpr ByteSet kUrlPath = ByteSet::controls_and_non_ascii_plus(" \"#<>?`{}");
inline constexpr ByteSet kUrlUserinfo = ByteSet::controls_and_non_ascii_plus(" \"#<>?`{}/:;=@[\\]^|");
// One path segment of an http(s) URL: the path set plus "/", "\" and "%", so
// the value always stays a single segment and decodes back unchanged. (The URL
// parser drops tab, LF and CR before encoding; this set encodes them.)
inline constexpr ByteSet kUrlPathSegment = ByteSet::controls_and_non_ascii_plus(" \"#<>?`{}/\\%");

// Writes each byte of `bytes` that is in `set` as "%" and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view bytes, const ByteSet& set);

// Replaces every "%" followed by two hexadecimal digits with that byte; any
// other "%" and every other byte (including "+") is kept. The result may be
// invalid UTF-8.
std::string percent_decode(std::string_view text);

// --- application/x-www-form-urlencoded --------------------------------------------

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The URL Standard's form serializer: pairs joined by "&", name and value by
// "="; A-Z, a-z, 0-9, "*", "-", ".", "_" kept, a space written "+", every
// other byte "%XX" with upper-case hex.
std::string form_urlencode(const FormPairs& pairs);

// One name or value encoded as form_urlencode writes it.
std::string form_urlencode_component(std::string_view bytes);

}  // namespace dusklane::encoding
