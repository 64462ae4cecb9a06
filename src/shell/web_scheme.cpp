#include "shell/web_scheme.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "json/ascii_escapes.hpp"
#include "json/utf8.hpp"
#include "shell/glib_handles.hpp"
#include "shell/notice_page.hpp"

namespace dusklane::shell {
namespace {

WebResponse not_found() {
  return {404, "Not Found", "text/plain; charset=utf-8", false, "Not Found"};
}

// The path of an own-origin URI without query or fragment, or "" otherwise.
std::string_view path_of(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return {};
  auto rest = uri.substr(kPageOrigin.size());
  if (!rest.starts_with('/')) return {};
  return rest.substr(0, rest.find_first_of("?#"));
}

struct Sources {
  EmbeddedFiles files;
  std::shared_ptr<AnswerStore> answers;
};

// Bytes that own the text, so that a large answer is never copied.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& sources = *static_cast<Sources*>(data);
  WebResponse answer = respond_to_web_request(sources.files, *sources.answers, webkit_uri_scheme_request_get_uri(request));

  const auto size = static_cast<gint64>(answer.body.size());
  GBytes* bytes = bytes_of(std::move(answer.body));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  const std::string reason(answer.reason);
  webkit_uri_scheme_response_set_status(response.get(), answer.status, reason.c_str());
  const std::string content_type(answer.content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  if (answer.is_page) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string policy(kPageContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One piece of a gzip member: `json` written in ASCII (the same value, see
// json/ascii_escapes.hpp) as raw deflate blocks, compressed fast rather than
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
      json::append_ascii_escaped(escaped, part);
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

// `json` written in ASCII (the same value, see json/ascii_escapes.hpp) in the
// gzip format; none when zlib fails (out of memory). A large text is cut into
// pieces escaped and compressed on threads of their own: the page waits for
// the whole answer, and one thread takes about a tenth of a second for a
// large library. No piece begins inside a character, so each can be escaped
// alone.
std::optional<std::string> ascii_gzip(std::string_view json) {
  constexpr std::size_t kPieceSize = 2 << 20;
  const std::size_t pieces =
      std::clamp<std::size_t>(json.size() / kPieceSize, 1, std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t step = json.size() / pieces;
  const auto piece_start = [&](std::size_t i) {
    return i == pieces ? json.size() : json::utf8::character_boundary_from(json, i * step);
  };
  std::vector<Deflated> deflated(pieces);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 0; i < pieces; ++i) {
      const bool last = i + 1 == pieces;
      const auto piece = json.substr(piece_start(i), piece_start(i + 1) - piece_start(i));
      auto work = [&deflated, i, piece, last] { deflated[i] = deflate_piece(piece, last); };
      if (last) {
        work();
        continue;
      }
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {  // no thread to be had: this one does it
        work();
      }
    }
  }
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

}  // namespace

std::optional<std::string> AnswerStore::put(std::string_view json) {
  auto compressed = ascii_gzip(json);
  if (!compressed) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(kept_, [now](const auto& entry) { return entry.second.expires < now; });
  std::string path = std::string(kPathPrefix) + std::to_string(next_++);
  kept_.emplace(path, Kept{now + kLifetime, std::move(*compressed)});
  return path;
}

std::optional<std::string> AnswerStore::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(path);
  if (found == kept_.end()) return std::nullopt;
  std::string bytes = std::move(found->second.gzip);
  kept_.erase(found);
  return bytes;
}

bool is_own_page_uri(std::string_view uri) {
  return uri.starts_with(kPageOrigin) && uri.substr(kPageOrigin.size()).starts_with('/');
}

WebResponse respond_to_web_request(const EmbeddedFiles& files, std::string_view uri) {
  const auto path = path_of(uri);
  const EmbeddedFile* file = path.empty() ? nullptr : files.find(path);
  if (!file) return not_found();
  auto bytes = unpack(*file);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", error_text(bytes.error()).c_str());
    return {500, "Internal Server Error", "text/plain; charset=utf-8", false, "Internal Server Error"};
  }
  const bool is_page = file->content_type.starts_with("text/html");
  return {200, "OK", file->content_type, is_page, std::move(*bytes)};
}

WebResponse respond_to_web_request(const EmbeddedFiles& files, AnswerStore& answers, std::string_view uri) {
  const auto path = path_of(uri);
  if (auto notice = notice_page_file(path)) return std::move(*notice);
  if (!path.starts_with(AnswerStore::kPathPrefix)) return respond_to_web_request(files, uri);
  auto bytes = answers.take(path);
  if (!bytes) return not_found();
  return {200, "OK", "application/gzip", false, std::move(*bytes)};
}

void register_web_scheme(WebKitWebContext* context, EmbeddedFiles files, std::shared_ptr<AnswerStore> answers) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new Sources{std::move(files), std::move(answers)},
      [](gpointer data) { delete static_cast<Sources*>(data); });
  // Module scripts (loaded with CORS) and 'self' need a proper origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace dusklane::shell
