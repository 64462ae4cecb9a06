#pragma once

// One GET to a public metadata service, judged the same way for every
// request: no answer is the request's "failed" text, a status of 400 or more
// its status text, a body that cannot be read or is not JSON its JSON text.
// Each text is the outermost message over the client's or reader's error.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

struct RequestTexts {
  std::string_view failed;
  std::string_view status;
  std::string_view invalid;
};

Result<json::Value> fetch_service_json(const net::http::Client& client, const std::string& url,
                                       const RequestTexts& texts);

// The error of a body that could not be read: one over its size limit says
// so after the request's "failed" text, any other keeps the "invalid" text.
Error unreadable_body(Error error, std::string_view failed, std::string_view invalid);

// The value under a path of object keys and array indexes ("0"), or null
// when any step is missing.
const json::Value* json_at(const json::Value& root, std::initializer_list<std::string_view> path);
// The text there, or none when it is missing or not a text.
std::optional<std::string> json_text_at(const json::Value& root, std::initializer_list<std::string_view> path);

// A value put into an address as one component: every byte but A-Z, a-z,
// 0-9, "-", ".", "_" and "~" as "%XX".
std::string encode_component(std::string_view value);

// A text as a quoted Lucene phrase for a MusicBrainz search: backslashes
// doubled, then quotation marks escaped.
std::string quoted_search_phrase(std::string_view text);

// A MusicBrainz id as the service writes it: a UUID in lower-case hex
// (8-4-4-4-12). Nothing else goes into a MusicBrainz path.
bool is_musicbrainz_id(std::string_view id);
// A Wikidata item: "Q" and decimal digits, nothing else.
bool is_wikidata_id(std::string_view id);

// An address handed to the page as a picture: https (no blanks, quotes or
// controls) or a data URL of an image type the view draws.
bool is_page_image_url(std::string_view url);

// A Wikipedia article named by an address: its language and its title.
struct WikipediaArticle {
  std::string language;  // "en" when the host names none
  std::string title;
};
// The title is the whole path after "/wiki/" (so "AC/DC" stays whole),
// percent-decoded; an address without "/wiki/" gives the part after its last
// "/". Undecodable UTF-8 keeps the undecoded text.
WikipediaArticle wikipedia_article_from_url(std::string_view url);

// The summary address of a title: blanks become "_", then the whole title
// is one encoded path segment.
std::string wikipedia_summary_url(const std::string& origin, std::string_view title);

}  // namespace dusklane::info
