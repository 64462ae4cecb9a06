/*
 * Reduces genre spellings to a common comparison key, recognises tags that mark a vinyl rip, and
 * converts tag lists to and from their stored JSON text. The functions keep no state and depend
 * only on their arguments and the constant tables here.
 */
#include "db/track_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "json/json.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

bool is_genre_separator(char32_t c) {
  switch (c) {
    case U'-':
    case U'_':
    case U'\u2010':
    case U'\u2011':
    case U'\u2013':
    case U'\u2014': return true;
    default: return false;
  }
}

// Matched against the finished key, so the left side must be lower case with "&" and dashes
// already replaced. Targets are returned as they stand and are not looked up again.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kGenreAliases = {{
    {"rnb", "r&b"},
    {"r and b", "r&b"},
    {"drum n bass", "drum and bass"},
    {"drum and base", "drum and bass"},
}};

// Compared with the whole trimmed tag, not with parts of it, so "vinyl collection" does not count.
constexpr std::array<std::string_view, 6> kVinylTags = {"vinyl",      "vinyl rip",   "vinyl-rip",
                                                        "needledrop", "needle drop", "needle-drop"};

}  // namespace

std::optional<std::string> normalize_genre_key(std::string_view genre) {
  const std::string_view trimmed = text::trim(genre);
  if (trimmed.empty()) return std::nullopt;

  std::string mapped;
  // "R&B" turns into "r and b" here and reaches "r&b" through the alias table; "Drum-N-Bass" turns
  // into "drum n bass" and ends as "drum and bass".
  for (char32_t c : text::to_code_points(text::to_lower_each_char(trimmed))) {
    if (c == U'&') {
      mapped += " and ";
    } else if (is_genre_separator(c)) {
      mapped += ' ';
    } else {
      text::append_utf8(mapped, c);
    }
  }
  std::string key = text::collapse_white_space(mapped);
  if (key.starts_with("and ")) key.erase(0, 4);
  if (key.ends_with(" and")) key.erase(key.size() - 4);
  // A genre made up only of separators passes the first check and can be found empty only here.
  if (key.empty()) return std::nullopt;

  for (const auto& [alias, target] : kGenreAliases) {
    if (key == alias) return std::string(target);
  }
  return key;
}

bool source_tags_mark_vinyl(const std::vector<std::string>& tags) {
  return std::ranges::any_of(tags, [](const std::string& tag) {
    const std::string folded = text::ascii_lower(text::trim(tag));
    return std::ranges::find(kVinylTags, folded) != kVinylTags.end();
  });
}

std::string track_source_tags_to_db(const std::vector<std::string>& tags) { return json::to_json(tags); }

std::vector<std::string> track_source_tags_from_db(const std::optional<std::string>& stored) {
  // Most tracks have no tags; their stored "[]" needs no parser.
  if (!stored || *stored == "[]") return {};
  auto tags = json::from_json_text<std::vector<std::string>>(*stored);
  return tags ? std::move(*tags) : std::vector<std::string>();
}

}  // namespace dusklane::db
