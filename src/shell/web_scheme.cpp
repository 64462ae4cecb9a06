/*
 * Answers the web view's requests for the program's own scheme from memory. Registration hands the
 * embedded files and the answer store to the web context, which passes them to serve() with each
 * request. serve() asks the three-argument respond_to_web_request() for a WebResponse: notice
 * pages come first, then kept answers under their prefix, then the embedded table. It then wraps
 * the body in a GLib stream and adds status, type and, for pages, the policy header.
 */
#include "shell/web_scheme.hpp"

#include <cstdio>

#include "shell/glib_handles.hpp"
#include "shell/notice_page.hpp"

namespace dusklane::shell {
namespace {

WebResponse not_found() { return {404, "Not Found", "text/plain; charset=utf-8", false, "Not Found"}; }

// The path of an own-origin URI without query or fragment, or "" otherwise.
std::string_view path_of(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return {};
  auto rest = uri.substr(kPageOrigin.size());
  // The slash ends the host name: kPageOrigin followed by "x/a" leaves "x/a" and is refused, while
  // "/a.js?v=1#top" becomes "/a.js".
  if (!rest.starts_with('/')) return {};
  return rest.substr(0, rest.find_first_of("?#"));
}

struct Sources {
  EmbeddedFiles files;
  std::shared_ptr<AnswerStore> answers;
};

// Bytes that own the text, so that a large answer is never copied.
GBytes* bytes_of(std::string text) {
  // Moving the string to the heap first keeps data() valid, since a short string holds its text
  // inside the object. The free function is given the string object, not the text pointer, so it
  // can delete it.
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& sources = *static_cast<Sources*>(data);
  WebResponse answer = respond_to_web_request(sources.files, *sources.answers,
                                              webkit_uri_scheme_request_get_uri(request));

  // Read before the body is moved away on the next line.
  const auto size = static_cast<gint64>(answer.body.size());
  GBytes* bytes = bytes_of(std::move(answer.body));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so this one can go.
  g_bytes_unref(bytes);
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // A string_view need not end in NUL, so the C calls below get std::string copies.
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

}  // namespace

bool is_own_page_uri(std::string_view uri) {
  return uri.starts_with(kPageOrigin) && uri.substr(kPageOrigin.size()).starts_with('/');
}

WebResponse respond_to_web_request(const EmbeddedFiles& files, std::string_view uri) {
  const auto path = path_of(uri);
  const EmbeddedFile* file = path.empty() ? nullptr : files.find(path);
  if (!file) return not_found();
  auto bytes = unpack(*file);
  if (!bytes) {
    // The cause goes to stderr; the page sees just a plain 500.
    std::fprintf(stderr, "%s\n", error_text(bytes.error()).c_str());
    return {500, "Internal Server Error", "text/plain; charset=utf-8", false, "Internal Server Error"};
  }
  // Matched by prefix so that a type with a charset after it still counts as a page.
  const bool is_page = file->content_type.starts_with("text/html");
  return {200, "OK", file->content_type, is_page, std::move(*bytes)};
}

WebResponse respond_to_web_request(const EmbeddedFiles& files, AnswerStore& answers, std::string_view uri) {
  const auto path = path_of(uri);
  if (auto notice = notice_page_file(path)) return std::move(*notice);
  if (!path.starts_with(AnswerStore::kPathPrefix)) return respond_to_web_request(files, uri);
  auto bytes = answers.take(path);
  // A path under the prefix never falls back to the embedded table.
  if (!bytes) return not_found();
  return {200, "OK", "application/gzip", false, std::move(*bytes)};
}

void register_web_scheme(WebKitWebContext* context, EmbeddedFiles files, std::shared_ptr<AnswerStore> answers) {
  const std::string scheme(kPageScheme);
  // The context owns the Sources from here on and deletes it through the last argument.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         new Sources{std::move(files), std::move(answers)},
                                         [](gpointer data) { delete static_cast<Sources*>(data); });
  // Module scripts (loaded with CORS) and 'self' need a proper origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace dusklane::shell
