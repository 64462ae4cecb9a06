#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/answer_store.hpp"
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

// Answers a request for `uri` from the table: an exact path found there is
// unpacked; anything else is "404 Not Found".
WebResponse respond_to_web_request(const EmbeddedFiles& files, std::string_view uri);

// The same, with the kept answers under AnswerStore::kPathPrefix.
WebResponse respond_to_web_request(const EmbeddedFiles& files, AnswerStore& answers, std::string_view uri);

// Serves the table and the kept answers under kPageOrigin in `context`.
void register_web_scheme(WebKitWebContext* context, EmbeddedFiles files, std::shared_ptr<AnswerStore> answers);

}  // namespace dusklane::shell
