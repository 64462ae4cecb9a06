/*
 * Shared helpers for talking to the metadata services: one JSON fetch, path lookups in the answer,
 * checks on ids and image addresses, and the building and parsing of URLs. The fetch returns a
 * parsed document, json_at and json_text_at pick values out of it, and the checks tell whether
 * such a value has the expected form. The functions keep no state and can be called in any order.
 */
#include "info/services/service_request.hpp"

#include <charconv>

#include "json/json.hpp"
#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Letters must already be lower case. Dots and slashes are refused, so an accepted code such as
// "zh-min-nan" stays a single label when placed in a host name.
bool is_language_code(std::string_view code) {
  if (code.empty() || code.size() > 16) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

}  // namespace

Result<json::Value> fetch_service_json(const net::http::Client& client, const std::string& url,
                                       const RequestTexts& texts) {
  net::http::Request request;
  request.url = url;
  auto response = client.send(request);
  if (!response) return fail(std::move(response.error()).context(std::string(texts.failed)));
  // Only 400 to 599 count as failures here; any other status goes on to have its body parsed.
  // There is a single attempt, without retries.
  if (response->status() >= 400 && response->status() <= 599) {
    return fail(Error::http(response->status(), "status " + std::to_string(response->status()))
                    .context(std::string(texts.status)));
  }
  auto body = std::move(*response).read_body();
  if (!body) return fail(unreadable_body(std::move(body.error()), texts.failed, texts.invalid));
  return with_context(json::parse(*body), std::string(texts.invalid));
}

Error unreadable_body(Error error, std::string_view failed, std::string_view invalid) {
  // A body over the cap says nothing about its JSON, so it is reported as a failed request with
  // the reason in the text. Other read errors are reported as an invalid answer.
  if (error.cause() == ErrorCause::too_large) {
    std::string text = std::string(failed) + ": " + error.outermost();
    return std::move(error).context(std::move(text));
  }
  return std::move(error).context(std::string(invalid));
}

// Each step is a key in an object or a decimal index in an array: {"releases", "0", "id"} reads
// the first release's id. A scalar with steps still to go gives null, and an empty path gives the
// root. The pointer points into root and must not outlive it.
const json::Value* json_at(const json::Value& root, std::initializer_list<std::string_view> path) {
  const json::Value* at = &root;
  for (std::string_view step : path) {
    if (at->kind() == json::Value::Kind::object) {
      at = at->find(step);
    } else if (at->kind() == json::Value::Kind::array) {
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(step.data(), step.data() + step.size(), index);
      // The step must be a number to its last character and lie inside the array; "1x", "-1" and
      // an index equal to the size all give null.
      if (error != std::errc() || end != step.data() + step.size() || index >= at->as_array().size()) {
        return nullptr;
      }
      at = &at->as_array()[index];
    } else {
      return nullptr;
    }
    if (!at) return nullptr;
  }
  return at;
}

std::optional<std::string> json_text_at(const json::Value& root, std::initializer_list<std::string_view> path) {
  const json::Value* at = json_at(root, path);
  if (!at || at->kind() != json::Value::Kind::string) return std::nullopt;
  return at->as_string();
}

std::string encode_component(std::string_view value) {
  return encoding::percent_encode(value, encoding::kUnreservedOnly);
}

bool is_musicbrainz_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Dashes at these places split the 36 characters into groups of 8, 4, 4, 4 and 12. Upper-case
    // hex digits are refused.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !is_hex_lower(id[i])) return false;
  }
  return true;
}

bool is_wikidata_id(std::string_view id) {
  if (id.size() < 2 || id.size() > 20 || id[0] != 'Q') return false;
  for (char c : id.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_page_image_url(std::string_view url) {
  if (url.starts_with("data:")) {
    // Only the part before the comma is lowered and compared, which spares copying the image data.
    // The listed types end in ";", so a header without parameters, "data:image/png,", is refused,
    // as is SVG.
    const std::string header = text::ascii_lower(url.substr(0, url.find(',')));
    for (std::string_view type :
         {"data:image/png;", "data:image/jpeg;", "data:image/gif;", "data:image/webp;", "data:image/bmp;"}) {
      if (header.starts_with(type)) return true;
    }
    return false;
  }
  if (!url.starts_with("https://") || url.size() <= 8) return false;
  // Unsigned on purpose: where char is signed, bytes from 0x80 up would be negative and fall under
  // the control-character test.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\') return false;
  }
  return true;
}

WikipediaArticle wikipedia_article_from_url(std::string_view url) {
  // "en" stays in place for a host outside Wikipedia, an unusable code or text without a scheme.
  WikipediaArticle article{"en", {}};
  std::string_view rest = url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    constexpr std::string_view kWikipedia = ".wikipedia.org";
    const std::string lower_host = text::ascii_lower(host);
    // The suffix begins with a dot, so "notwikipedia.org" does not match.
    if (lower_host.ends_with(kWikipedia)) {
      const std::string language = lower_host.substr(0, lower_host.size() - kWikipedia.size());
      // "de.m.wikipedia.org" is the mobile site of "de".
      const std::string code = language.substr(0, language.find('.'));
      if (is_language_code(code)) article.language = code;
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  std::string_view part;
  if (rest.starts_with("/wiki/")) {
    part = rest.substr(6);
  } else {
    // Without a "/wiki/" path the text after the last slash is the title, and text without a slash
    // is taken whole.
    const std::size_t last = url.rfind('/');
    part = last == std::string_view::npos ? url : url.substr(last + 1);
  }
  // Cut before decoding, so an encoded question mark survives: "Who%3F#History" becomes "Who%3F"
  // and then "Who?".
  part = part.substr(0, part.find_first_of("?#"));
  std::string decoded = encoding::percent_decode(part);
  // If decoding gives invalid UTF-8, as "%FF" does, the still encoded text is kept as the title.
  article.title = text::is_valid_utf8(decoded) ? std::move(decoded) : std::string(part);
  return article;
}

std::string wikipedia_summary_url(const std::string& origin, std::string_view title) {
  std::string underscored(title);
  for (char& c : underscored) {
    // Done before encoding, which leaves underscores alone: "Blue Train" becomes "Blue_Train" and
    // not "Blue%20Train".
    if (c == ' ') c = '_';
  }
  return origin + "/api/rest_v1/page/summary/" + encode_component(underscored);
}

// Escaping quotes and backslashes keeps the text from ending its phrase early: AC"DC becomes
// "AC\"DC". The result is not URL-encoded yet; search_release_ids does that for the whole query.
std::string quoted_search_phrase(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

}  // namespace dusklane::info
