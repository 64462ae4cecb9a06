/*
 * Scores how alike two titles are by boiling each down to lower-case words and then trying ever
 * looser comparisons. compare_title_match passes both titles through normalized_text, and its
 * later steps rely on that form: one blank between words and none at the ends. Equality and
 * containment are settled on the whole strings; word_set splits them when neither holds.
 */
#include "info/title_similarity.hpp"

#include <unicode/uchar.h>

#include <set>

#include "platform/text.hpp"

namespace dusklane::info {
namespace {

// Alphabetic, or a number of any kind (decimal, letter-like or other).
bool is_word_char(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The views point into `normalized`, so that string must outlive the set.
std::set<std::string_view> word_set(std::string_view normalized) {
  std::set<std::string_view> words;
  for (std::size_t start = 0; start <= normalized.size();) {
    const std::size_t blank = std::min(normalized.find(' ', start), normalized.size());
    if (blank > start) words.insert(normalized.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

}  // namespace

std::string normalized_text(std::string_view text) {
  std::string out;
  std::string word;
  auto end_word = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    // Each character on its own: the mapping is per character, not per word.
    out += text::to_lower_each_char(word);
    word.clear();
  };
  for (char32_t c : text::to_code_points(text)) {
    if (is_word_char(c)) {
      text::append_utf8(word, c);
    } else {
      end_word();
    }
  }
  // A word that runs to the end of the text has no separator after it to close it.
  end_word();
  return out;
}

double compare_title_match(std::string_view a, std::string_view b) {
  const std::string left = normalized_text(a);
  const std::string right = normalized_text(b);
  if (left.empty() || right.empty()) return 0.0;
  if (left == right) return 1.0;
  // Containment goes by characters, not words: "art" against "heart" also scores 0.7.
  if (left.find(right) != std::string::npos || right.find(left) != std::string::npos) return 0.7;
  const std::set<std::string_view> left_words = word_set(left);
  const std::set<std::string_view> right_words = word_set(right);
  std::size_t shared = 0;
  for (std::string_view word : left_words) shared += right_words.contains(word);
  // "a b c" against "b c d" shares 2 of 3 + 3 - 2 = 4 words and scores 0.5.
  const std::size_t either = left_words.size() + right_words.size() - shared;
  return static_cast<double>(shared) / static_cast<double>(either);
}

}  // namespace dusklane::info
