#pragma once

// Unicode text rules shared by every subsystem. Texts are UTF-8 in
// std::string / std::string_view. "White space" always means the Unicode
// White_Space property; "lower-case" means full Unicode lower-casing unless
// the function name says ASCII.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::text {

// --- UTF-8 validity and decoding -------------------------------------------

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subpart with one
// U+FFFD (the WHATWG / Unicode "best practice" substitution).
std::string from_utf8_lossy(std::string_view bytes);

// The code points of a UTF-8 text; invalid subparts decode as U+FFFD.
std::u32string to_code_points(std::string_view text);

// Appends the UTF-8 form of `code_point` (a surrogate or a value above
// U+10FFFF is written as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// --- White space ------------------------------------------------------------

bool is_white_space(char32_t code_point);

// `text` without White_Space characters at either end (a view into `text`).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// True when `text` is empty or all White_Space.
bool is_blank(std::string_view text);

// The pieces between runs of White_Space, empty pieces dropped.
std::vector<std::string_view> split_white_space(std::string_view text);

// The pieces of `text` split at runs of White_Space, joined with one " ".
std::string collapse_white_space(std::string_view text);

// --- Case ---------------------------------------------------------------------

// Full Unicode lower-casing in the root locale, with the final-sigma rule
// (so "ΟΔΟΣ" gives "οδος"). Invalid UTF-8 is decoded lossily first.
std::string to_lower(std::string_view text);

// Lower-cases each character on its own, with no context rules: every capital
// sigma becomes "σ". For algorithms that map characters one by one.
std::string to_lower_each_char(std::string_view text);

// Only A-Z are changed; every other byte is kept.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Equal when of the same length and equal byte for byte after mapping A-Z to
// a-z.
bool ascii_iequals(std::string_view a, std::string_view b);

// --- Counting and cutting by code point --------------------------------------

// Number of code points; each invalid subpart counts as one.
std::size_t code_point_count(std::string_view text);

// The first `count` code points of `text` (all of it when shorter), cut at a
// code-point boundary.
std::string_view take_code_points(std::string_view text, std::size_t count);

}  // namespace dusklane::text
