#pragma once

// The MusicBrainz requests of the album-metadata refresh: release searches
// under one album title and its artist's names, and release lookups. Each
// request holds the MusicBrainz pass for its whole retrying fetch, waits
// included, so the refresh never has two requests in flight.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/release_candidate.hpp"
#include "info/services/endpoints.hpp"
#include "json/value.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// A throttled or briefly unavailable service (429, 502, 503, 504) is asked
// again after these pauses; any other failure ends the fetch at once.
inline constexpr std::chrono::milliseconds kRetryPauses[] = {std::chrono::milliseconds(1200),
                                                             std::chrono::milliseconds(2400)};

// The refresh allows half again the time the description lookups allow (15 s
// against the public services' 10 s).
Result<net::http::Client> make_refresh_client(const ServiceEndpoints& endpoints);

// GET `url` and its JSON. Fails with "{label} failed" (no answer), "{label}
// returned invalid JSON" (2xx with a body that does not parse) or "{label}
// returned {status} {reason}: {body}" (any other status, after the retries).
Result<json::Value> fetch_json_with_retries(const net::http::Client& client, const std::string& url,
                                            std::string_view label);

// The queries for one title: title and artist for each artist name, then the
// title alone.
std::vector<std::string> release_search_queries(std::string_view title, const std::vector<std::string>& artists);

// The ids (score 70 or more, each once) of every query's answer, in order. A
// failed query is passed over while another one finds ids; when none does,
// the last failure is the result.
Result<std::vector<std::string>> search_release_ids(const net::http::Client& client, const ServiceEndpoints& endpoints,
                                                    std::string_view title,
                                                    const std::optional<std::string>& album_artist);

// None when the document holds no usable release.
Result<std::optional<ReleaseCandidate>> fetch_release_candidate(const net::http::Client& client,
                                                                const ServiceEndpoints& endpoints,
                                                                const std::string& id);

}  // namespace dusklane::info
