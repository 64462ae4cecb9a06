#pragma once

// An album's description from the public services: MusicBrainz finds its
// release group, whose links lead to a Wikipedia article (directly or through
// Wikidata); without an article, a sentence is made from the MusicBrainz data.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/services/endpoints.hpp"
#include "json/value.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// None when no title candidate leads to a description; an error ends the
// lookup at the first failed request.
Result<std::optional<AlbumInfo>> fetch_album_info(const ServiceEndpoints& endpoints, std::string_view album,
                                                  const std::optional<std::string>& artist);

// The best search hit for the searched title: an exact title first, then the
// more album-like type, then the higher score; later hits win ties. Hits
// scoring under 80 or without a MusicBrainz id take no part.
std::optional<std::string> pick_release_group_id(const std::vector<json::Value>& hits, std::string_view title);

// "{title} is a {kind} by {artist}, first released in {year}." and its
// shorter forms, linked to the release group's page.
std::optional<AlbumInfo> musicbrainz_fallback_info(const ServiceEndpoints& endpoints, const json::Value& group);

}  // namespace dusklane::info
