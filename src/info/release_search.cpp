/*
 * Finds MusicBrainz releases for an album title and loads them as candidates. search_release_ids
 * sends the queries one after another and gathers the ids worth a lookup; fetch_release_candidate
 * then turns one id into a ReleaseCandidate. Both go through fetch_json_with_retries, which takes
 * no pass itself, so its caller must hold one for the whole call.
 */
#include "info/release_search.hpp"

#include <limits>
#include <set>
#include <thread>

#include "info/candidates.hpp"
#include "info/services/musicbrainz_gate.hpp"
#include "info/services/service_request.hpp"
#include "json/json.hpp"
#include "net/http/reason_phrase.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

constexpr std::string_view kSearchLabel = "MusicBrainz release search";
constexpr std::string_view kLookupLabel = "MusicBrainz release lookup";
constexpr std::uint64_t kLeastSearchScore = 70;

bool is_retried_status(int status) { return status == 429 || status == 502 || status == 503 || status == 504; }

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::http::reason_phrase(status).value_or("<unknown status code>"));
}

// The hits worth a lookup: a score of at least 70 and an id not seen before.
void keep_search_hits(const json::Value& answer, std::set<std::string>& seen, std::vector<std::string>& kept) {
  const json::Value* releases = answer.find("releases");
  if (!releases || releases->kind() != json::Value::Kind::array) return;
  for (const json::Value& release : releases->as_array()) {
    const json::Value* score = release.find("score");
    // A score given as text, a negative or a fraction does not count as a score, and the hit is
    // passed over.
    const bool scored = score && score->kind() == json::Value::Kind::unsigned_integer &&
                        score->as_u64() >= kLeastSearchScore &&
                        score->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::string id(text::trim(json_text_at(release, {"id"}).value_or("")));
    // The order of the tests matters: an id is marked as seen only once its score is high enough,
    // so a weak hit in one query does not block the same release in a later one.
    if (scored && !id.empty() && seen.insert(id).second) kept.push_back(id);
  }
}

}  // namespace

Result<net::http::Client> make_refresh_client(const ServiceEndpoints& endpoints) {
  ServiceEndpoints refresh = endpoints;
  // Multiplied before dividing, to keep whole milliseconds exact: 10000 becomes 15000. Only the
  // copy changes, so the caller's endpoints keep their own time-out.
  refresh.timeout = endpoints.timeout * 3 / 2;
  return make_service_client(refresh);
}

Result<json::Value> fetch_json_with_retries(const net::http::Client& client, const std::string& url,
                                            std::string_view label) {
  const std::string name(label);
  net::http::Request request;
  request.url = url;
  // With two pauses there are at most three requests: attempts 0 and 1 may wait 1200 ms and 2400
  // ms, and attempt 2 reports whatever status it gets.
  for (std::size_t attempt = 0;; ++attempt) {
    auto response = client.send(request);
    // A request without any response is not retried; the pauses are for answers with a retried
    // status.
    if (!response) return fail(std::move(response.error()).context(name + " failed"));
    const int status = response->status();
    if (status >= 200 && status <= 299) {
      auto body = std::move(*response).read_body();
      if (!body)
        return fail(unreadable_body(std::move(body.error()), name + " failed", name + " returned invalid JSON"));
      return with_context(json::parse(*body), name + " returned invalid JSON");
    }
    // A body that cannot be read becomes empty text, so the status is still reported. Invalid
    // UTF-8 is replaced because the body ends up in an error message.
    const std::string body = text::from_utf8_lossy(std::move(*response).read_body().value_or(""));
    if (is_retried_status(status) && attempt < std::size(kRetryPauses)) {
      std::this_thread::sleep_for(kRetryPauses[attempt]);
      continue;
    }
    return fail(Error::http(status, name + " returned " + status_text(status) + ": " + body));
  }
}

std::vector<std::string> release_search_queries(std::string_view title, const std::vector<std::string>& artists) {
  std::vector<std::string> queries;
  const std::string phrase = quoted_search_phrase(title);
  for (const std::string& artist : artists) {
    queries.push_back("release:" + phrase + " AND artist:" + quoted_search_phrase(artist));
  }
  // Last, so that ids found with an artist come first in the result. It also finds releases
  // credited under another spelling, and is the only query when there are no artists.
  queries.push_back("release:" + phrase);
  return queries;
}

Result<std::vector<std::string>> search_release_ids(const net::http::Client& client, const ServiceEndpoints& endpoints,
                                                    std::string_view title,
                                                    const std::optional<std::string>& album_artist) {
  // A blank album artist is treated like a missing one; otherwise a query for an empty artist
  // phrase would be sent.
  const std::vector<std::string> artists = album_artist && !text::is_blank(*album_artist)
                                               ? collaboration_artist_candidates(*album_artist)
                                               : std::vector<std::string>();
  std::set<std::string> seen;
  std::vector<std::string> kept;
  std::optional<Error> last_failure;
  for (const std::string& query : release_search_queries(title, artists)) {
    const std::string url = endpoints.musicbrainz + "/ws/2/release/?query=" + encode_component(query) +
                            "&fmt=json&limit=8";
    // The lambda bounds the pass's life: it is given back as soon as the fetch returns, and the
    // spacing before the next request counts from that moment.
    auto answer = [&] {
      const MusicBrainzPass pass = musicbrainz_pass();
      return fetch_json_with_retries(client, url, kSearchLabel);
    }();
    if (!answer) {
      last_failure = std::move(answer.error());
      continue;
    }
    keep_search_hits(*answer, seen, kept);
  }
  // A failure is reported only when no query kept an id. If one query fails and the others answer
  // without hits, the failure is the result; if all answer without hits, the result is an empty
  // list and no error.
  if (kept.empty() && last_failure) return fail(std::move(*last_failure));
  return kept;
}

Result<std::optional<ReleaseCandidate>> fetch_release_candidate(const net::http::Client& client,
                                                                const ServiceEndpoints& endpoints,
                                                                const std::string& id) {
  // The id came from the service's answer: one encoded path segment, whatever it holds.
  const std::string url = endpoints.musicbrainz + "/ws/2/release/" + encode_component(id) +
                          "?inc=recordings+artist-credits&fmt=json";
  const json::Value document = TRY([&] {
    const MusicBrainzPass pass = musicbrainz_pass();
    return fetch_json_with_retries(client, url, kLookupLabel);
  }());
  // A document that was fetched but holds no usable release is a success holding nothing, so
  // callers can tell it from a failed request.
  return extract_release_candidate(document);
}

}  // namespace dusklane::info
