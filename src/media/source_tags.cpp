/*
 * Turns free-form source labels into a small set of canonical ones, along two separate paths. Tags
 * from files are matched as space-separated words and, when unknown, keep their letter case;
 * metadata keys are matched as hyphenated text and come out with ASCII letters lowered. Each path
 * has its own alias table, written in the form that its normaliser produces just before the
 * look-up. Both list functions share normalize_each_once, which drops empty results and repeats
 * while keeping the input order.
 */
#include "media/source_tags.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/text.hpp"

namespace dusklane::media {
namespace {

struct Alias {
  std::string_view from;
  std::string_view to;
};

// Keys must be lower case with single spaces: hyphens and underscores are gone before the look-up,
// so a key spelled with one could not match.
constexpr std::array<Alias, 15> kFileTagAliases{{
    {"cd", "cd-rip"},
    {"cd rip", "cd-rip"},
    {"vinyl", "vinyl-rip"},
    {"vinyl rip", "vinyl-rip"},
    {"needledrop", "vinyl-rip"},
    {"needle drop", "vinyl-rip"},
    {"download", "digital-purchase"},
    {"digital purchase", "digital-purchase"},
    {"digital download", "digital-purchase"},
    {"live", "live"},
    {"live album", "live"},
    {"live release", "live"},
    {"explicit", "explicit"},
    {"explicit content", "explicit"},
    {"parental advisory", "explicit"},
}};

constexpr std::array<std::string_view, 9> kFormatWords{"wav",  "aif",  "aac",  "mp3", "ogg",
                                                       "flac", "alac", "aiff", "opus"};

// Keys here are lower case and joined by single hyphens, as normalize_metadata_source_tag_key
// builds them; a key with a space could not match.
constexpr std::array<Alias, 16> kKeyAliases{{
    {"vinyl", "vinyl-rip"},
    {"vinyl-rip", "vinyl-rip"},
    {"needledrop", "vinyl-rip"},
    {"needle-drop", "vinyl-rip"},
    {"cd", "cd-rip"},
    {"cd-rip", "cd-rip"},
    {"digital", "digital-purchase"},
    {"download", "digital-purchase"},
    {"digital-download", "digital-purchase"},
    {"digital-purchase", "digital-purchase"},
    {"live", "live"},
    {"live-album", "live"},
    {"live-release", "live"},
    {"explicit", "explicit"},
    {"explicit-content", "explicit"},
    {"parental-advisory", "explicit"},
}};

template <std::size_t N>
std::optional<std::string_view> alias_of(const std::array<Alias, N>& aliases, std::string_view key) {
  for (const Alias& alias : aliases) {
    if (alias.from == key) return alias.to;
  }
  return std::nullopt;
}

std::optional<std::string> normalize_file_tag(std::string_view tag) {
  std::string spaced(text::trim(tag));
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::string words = text::collapse_white_space(spaced);
  if (words.empty()) return std::nullopt;
  std::string lower = text::ascii_lower(words);
  if (std::optional<std::string_view> alias = alias_of(kFileTagAliases, lower)) return std::string(*alias);
  if (std::find(kFormatWords.begin(), kFormatWords.end(), lower) != kFormatWords.end()) {
    return text::ascii_upper(lower);
  }
  // Works on `words` and not on `lower`, so an unknown tag keeps its case: "Radio_Edit" becomes
  // "Radio-Edit".
  std::replace(words.begin(), words.end(), ' ', '-');
  return words;
}

// Besides the ASCII signs, the Unicode hyphen, non-breaking hyphen, en dash and em dash count as
// separators.
bool is_key_separator(char32_t c) {
  return text::is_white_space(c) || c == U'_' || c == U'-' || c == U'\u2010' || c == U'\u2011' || c == U'\u2013' ||
         c == U'\u2014';
}

// One counter per thread, raised by the hash set's equality tests and not reset here, so only the
// difference between two readings on the same thread measures a call.
thread_local std::size_t key_comparisons = 0;

struct CountedEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    ++key_comparisons;
    return a == b;
  }
};

// Each value normalised, those without a result dropped, later results equal
// to an earlier one (ignoring ASCII case) dropped. One hash look-up per
// value: a tag can hold thousands.
template <class Normalize>
std::vector<std::string> normalize_each_once(const std::vector<std::string>& values, Normalize normalize) {
  std::vector<std::string> out;
  std::unordered_set<std::string, std::hash<std::string>, CountedEqual> seen;  // ASCII lower-case forms
  for (const std::string& value : values) {
    std::optional<std::string> normalized = normalize(value);
    if (!normalized) continue;
    // The set holds the lowered form while the output keeps the first spelling: "Jazz" followed by
    // "jazz" gives just "Jazz".
    if (seen.insert(text::ascii_lower(*normalized)).second) out.push_back(std::move(*normalized));
  }
  return out;
}

}  // namespace

std::vector<std::string> normalize_source_tags(const std::vector<std::string>& tags) {
  return normalize_each_once(tags, normalize_file_tag);
}

std::optional<std::string> normalize_metadata_source_tag_key(std::string_view value) {
  std::string key;
  bool last_was_separator = false;
  for (char32_t c : text::to_code_points(text::trim(value))) {
    if (is_key_separator(c)) {
      // Leading separators add nothing because the key is still empty, and a run adds a single
      // hyphen: "Live - Album" becomes "live-album", which the alias table turns into "live".
      if (!key.empty() && !last_was_separator) key += '-';
      last_was_separator = true;
      continue;
    }
    last_was_separator = false;
    // Only A to Z are lowered; letters outside ASCII keep their case, so keys that differ in the
    // case of such a letter stay distinct.
    text::append_utf8(key, (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c);
  }
  while (!key.empty() && key.back() == '-') key.pop_back();
  if (key.empty()) return std::nullopt;
  if (std::optional<std::string_view> alias = alias_of(kKeyAliases, key)) return std::string(*alias);
  return key;
}

std::size_t source_tag_key_comparisons() { return key_comparisons; }

std::vector<std::string> normalize_metadata_source_tag_keys(const std::vector<std::string>& values) {
  return normalize_each_once(values, [](const std::string& value) { return normalize_metadata_source_tag_key(value); });
}

}  // namespace dusklane::media
