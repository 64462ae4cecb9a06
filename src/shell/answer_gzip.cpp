#include "shell/answer_gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "json/wide_escapes.hpp"
#include "json/utf8.hpp"
#include "platform/parallel.hpp"

namespace dusklane::shell {
namespace {

// One piece of a gzip member: `json` in one-byte characters (the same value, see
// json/wide_escapes.hpp) as raw deflate blocks, compressed fast rather than
// small, and the CRC-32 and length of that text. A piece other than the last
// ends on a byte boundary without the final block, so the pieces can be
// joined. The output grows as it comes: it is kept until fetched, and a
// library's JSON shrinks about tenfold, so a buffer of the input's bound
// would keep ten times the bytes.
struct Deflated {
  std::string bytes;
  uLong crc = 0;
  std::size_t length = 0;  // of the text compressed
  bool ok = false;
};

// Compresses the input set in `stream` into the end of `out` until deflate
// has taken all of it (with Z_FINISH, until the stream ends).
int pump(z_stream& stream, std::string& out, int flush) {
  constexpr std::size_t kStep = 256 * 1024;
  int status = Z_OK;
  do {
    const std::size_t written = out.size();
    out.resize_and_overwrite(written + kStep, [](char*, std::size_t size) { return size; });
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    stream.avail_out = static_cast<uInt>(kStep);
    status = deflate(&stream, flush);
    out.resize(written + kStep - stream.avail_out);
  } while (status == Z_OK && (flush == Z_FINISH || stream.avail_out == 0));
  return status;
}

Deflated deflate_piece(std::string_view json, bool last) {
  Deflated piece;
  z_stream stream{};
  constexpr int kRawDeflate = -15;  // the largest window, no header
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kRawDeflate, 8, Z_DEFAULT_STRATEGY) != Z_OK) return piece;
  // Escaped a part at a time: a whole piece's escaped copy would stay in
  // this thread's heap after it is freed.
  constexpr std::size_t kPart = 64 * 1024;
  std::string escaped;
  piece.crc = crc32(0, nullptr, 0);
  int status = Z_OK;
  for (std::size_t at = 0; at < json.size() && status == Z_OK;) {
    const std::size_t end = json::utf8::character_boundary_from(json, std::min(at + kPart, json.size()));
    std::string_view part = json.substr(at, end - at);
    if (!json::is_ascii(part)) {
      escaped.clear();
      json::append_wide_escaped(escaped, part);
      part = escaped;
    }
    piece.crc = crc32(piece.crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
    piece.length += part.size();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    stream.avail_in = static_cast<uInt>(part.size());
    status = pump(stream, piece.bytes, Z_NO_FLUSH);
    at = end;
  }
  if (status == Z_OK) status = pump(stream, piece.bytes, last ? Z_FINISH : Z_SYNC_FLUSH);
  deflateEnd(&stream);
  piece.ok = last ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
  return piece;
}

void append_le32(std::string& out, uLong value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

// A large text is cut into pieces escaped and compressed on threads of their
// own: the page waits for the whole answer, and one thread takes about a
// tenth of a second for a large library. No piece begins inside a character,
// so each can be escaped alone.
std::optional<std::string> gzip_answer(std::string_view json) {
  constexpr std::size_t kPieceSize = 2 << 20;
  const std::size_t pieces = parallel::count_for(json.size(), kPieceSize);
  const std::size_t step = json.size() / pieces;
  const auto piece_start = [&](std::size_t i) {
    return i == pieces ? json.size() : json::utf8::character_boundary_from(json, i * step);
  };
  std::vector<Deflated> deflated(pieces);
  parallel::run_each(pieces, [&](std::size_t i) {
    deflated[i] = deflate_piece(json.substr(piece_start(i), piece_start(i + 1) - piece_start(i)), i + 1 == pieces);
  });
  constexpr char kHeader[] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};  // deflate, no name or time, Unix
  std::size_t size = sizeof kHeader + 8;
  std::size_t length = 0;
  for (const Deflated& piece : deflated) {
    if (!piece.ok) return std::nullopt;
    size += piece.bytes.size();
    length += piece.length;
  }
  std::string out;
  out.reserve(size);
  out.append(kHeader, sizeof kHeader);
  uLong crc = crc32(0, nullptr, 0);
  for (Deflated& piece : deflated) {
    out += piece.bytes;
    crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length));
    std::string().swap(piece.bytes);
  }
  append_le32(out, crc);
  append_le32(out, static_cast<uLong>(length & 0xffffffffu));
  return out;
}

}  // namespace dusklane::shell
