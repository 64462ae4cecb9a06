#pragma once

// Text rules for per-track values: genre comparison keys and source tags.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::db {

// The comparison key of a genre: lower-cased, "&" read as "and", dashes and
// underscores read as spaces, white space collapsed, a dangling "and" at
// either end dropped, and a few spellings folded together ("rnb" is "r&b").
// None for a genre with nothing left.
std::optional<std::string> normalize_genre_key(std::string_view genre);

// True when one of the tags names a vinyl rip ("vinyl", "needle drop", ...).
bool source_tags_mark_vinyl(const std::vector<std::string>& tags);

// The stored form of a source-tag list: a compact JSON array of strings.
std::string track_source_tags_to_db(const std::vector<std::string>& tags);

// A stored source-tag list read back; NULL or text that is not a JSON array
// of strings gives an empty list.
std::vector<std::string> track_source_tags_from_db(const std::optional<std::string>& text);

}  // namespace dusklane::db
