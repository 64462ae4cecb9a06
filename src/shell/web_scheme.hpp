#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace dusklane::shell {

// The program's own origin: the embedded web files are served from here,
// and only pages from here may navigate or call the native side.
inline constexpr std::string_view kPageScheme = "dusklane";
inline constexpr std::string_view kPageOrigin = "dusklane://localhost";

// The content-security policy sent with every page.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: https: http:; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self'; object-src 'none'; base-uri 'self'";

bool is_own_page_uri(std::string_view uri);

// One answer of the scheme handler.
struct WebResponse {
  int status = 200;
  std::string_view reason;
  std::string_view content_type;
  bool is_page = false;  // gets the content-security policy
  std::string body;
};

// Command answers too large to travel in a script-message reply: the page
// is told their path and fetches them from our scheme, which streams the
// bytes instead of building one script string on the UI thread. They are
// kept gzip-compressed (the page inflates them with a DecompressionStream):
// a library's JSON shrinks about tenfold, and the scheme hands bytes over in
// small pieces, each a trip through the UI thread. Each one is served once;
// one left unfetched (its page went away) expires.
class AnswerStore {
 public:
  static constexpr std::string_view kPathPrefix = "/__answers/";
  static constexpr std::chrono::seconds kLifetime{120};

  // Keeps `json`, written in ASCII (the same value) and compressed, and
  // answers the path to fetch it from; none when it cannot be compressed.
  std::optional<std::string> put(std::string_view json);
  // The gzip bytes kept under `path`, removed from the store; none when
  // unknown.
  std::optional<std::string> take(std::string_view path);

 private:
  struct Kept {
    std::chrono::steady_clock::time_point expires;
    std::string gzip;
  };
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, Kept, std::less<>> kept_;
};

// Answers a request for `uri` from the table: an exact path found there is
// unpacked; anything else is "404 Not Found".
WebResponse respond_to_web_request(const EmbeddedFiles& files, std::string_view uri);

// The same, with the kept answers under AnswerStore::kPathPrefix.
WebResponse respond_to_web_request(const EmbeddedFiles& files, AnswerStore& answers, std::string_view uri);

// Serves the table and the kept answers under kPageOrigin in `context`.
void register_web_scheme(WebKitWebContext* context, EmbeddedFiles files, std::shared_ptr<AnswerStore> answers);

}  // namespace dusklane::shell
