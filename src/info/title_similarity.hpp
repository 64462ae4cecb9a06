#pragma once

// How alike two titles are, for scoring release candidates: both reduced to
// lower-case words, then compared as a whole, as a substring, or as word sets.

#include <string>
#include <string_view>

namespace dusklane::info {

// Runs of Unicode letters and numbers, fully lower-cased, joined by single
// blanks: "  Hello, World!! " gives "hello world", "AC/DC" gives "ac dc".
std::string normalized_text(std::string_view text);

// 1.0 for equal normalized texts, 0.7 when one contains the other, else the
// Jaccard index of their word sets; 0.0 when either is empty.
double compare_title_match(std::string_view a, std::string_view b);

}  // namespace dusklane::info
