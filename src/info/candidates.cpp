/*
 * Turns one album title or artist credit into a list of plainer texts to search for, the trimmed
 * original first. A title is fed through three shortening rules in a fixed order, and each result
 * goes back in until no rule applies. A credit is worked through a queue, where every new name is
 * split again at each separator. The results own their text, since the views used inside point
 * into strings that are soon gone.
 */
#include "info/candidates.hpp"

#include <array>
#include <deque>
#include <optional>
#include <set>

#include "platform/text.hpp"

namespace dusklane::info {
namespace {

// Compared with lower-cased text, so these must stay lower case. They match as substrings:
// "remaster" is found in "2011 Remaster".
constexpr std::array<std::string_view, 14> kVariantWords{
    "anthology", "anniversary", "bonus",    "collector",  "deluxe",  "edition",      "expanded",
    "extended",  "reissue",     "remaster", "remastered", "special", "super deluxe", "version"};

constexpr std::array<std::string_view, 4> kTitleSeparators{" - ", " \u2013 ", " \u2014 ", ": "};

// The blanks around the words keep a name such as "Anderson" from being split at "and".
constexpr std::array<std::string_view, 10> kCollaborationSeparators{
    " feat. ", " featuring ", " ft. ", " with ", " & ", " and ", " x ", " \u00d7 ", ";", ","};

std::string trimmed_end(std::string_view text) { return std::string(text::trim_end(text)); }

std::optional<std::string> without_bracketed_variant(std::string_view current) {
  if (current.empty()) return std::nullopt;
  const char close = current.back();
  if (close != ')' && close != ']') return std::nullopt;
  const std::size_t open = current.rfind(close == ')' ? '(' : '[');
  if (open == std::string_view::npos) return std::nullopt;
  // The length leaves out both brackets: in "A (Deluxe)" the size is 10 and open is 2, so 6
  // characters remain. The last character is the closing bracket, so the length cannot go below
  // zero.
  if (!is_variant_suffix(current.substr(open + 1, current.size() - open - 2))) return std::nullopt;
  return trimmed_end(current.substr(0, open));
}

std::optional<std::string> without_separated_variant(std::string_view current) {
  for (std::string_view separator : kTitleSeparators) {
    // The last separator counts, so "A - B - Deluxe Edition" becomes "A - B".
    const std::size_t at = current.rfind(separator);
    if (at == std::string_view::npos) continue;
    if (!is_variant_suffix(current.substr(at + separator.size()))) continue;
    std::string base = trimmed_end(current.substr(0, at));
    if (!base.empty()) return base;
  }
  return std::nullopt;
}

std::optional<std::string> without_long_parenthetical(std::string_view current) {
  if (!current.ends_with(')')) return std::nullopt;
  const std::size_t open = current.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view inner = text::trim(current.substr(open + 1, current.size() - open - 2));
  std::string base = trimmed_end(current.substr(0, open));
  if (base.empty() || inner.empty() || text::split_white_space(inner).size() < 3) return std::nullopt;
  return base;
}

std::optional<std::string> plainer_title(std::string_view current) {
  // The first rule with a non-empty result wins; a title such as "(Deluxe)", which would leave
  // nothing, falls through to the next rule.
  for (auto rule : {without_bracketed_variant, without_separated_variant, without_long_parenthetical}) {
    std::optional<std::string> next = rule(current);
    if (next && !next->empty()) return next;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

bool is_variant_suffix(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  for (std::string_view word : kVariantWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> lookup_title_candidates(std::string_view title) {
  std::vector<std::string> candidates;
  const std::string_view trimmed = text::trim(title);
  if (trimmed.empty()) return candidates;
  candidates.emplace_back(trimmed);
  // Ends because each rule returns a strictly shorter prefix: "X (Live at the Hall) [Remastered]"
  // gives "X (Live at the Hall)", then "X".
  while (std::optional<std::string> next = plainer_title(candidates.back())) {
    candidates.push_back(std::move(*next));
  }
  return candidates;
}

std::vector<std::string> collaboration_artist_candidates(std::string_view credit) {
  std::vector<std::string> names;
  const std::string_view trimmed = text::trim(credit);
  if (trimmed.empty()) return names;
  std::deque<std::string> queue{std::string(trimmed)};
  std::set<std::string> seen;
  while (!queue.empty()) {
    const std::string current(text::trim(queue.front()));
    queue.pop_front();
    if (current.empty() || !seen.insert(text::ascii_lower(current)).second) continue;
    names.push_back(current);
    // Each separator splits the whole current name on its own, so "A feat. B & C" queues "A", "B &
    // C", "A feat. B" and "C"; "B" follows from splitting "B & C".
    for (std::string_view separator : kCollaborationSeparators) {
      const std::vector<std::string_view> pieces = split_at(current, separator);
      if (pieces.size() < 2) continue;
      for (std::string_view piece : pieces) {
        const std::string_view kept = text::trim(piece);
        if (!kept.empty()) queue.emplace_back(kept);
      }
    }
  }
  return names;
}

}  // namespace dusklane::info
