#pragma once

// Plainer forms of album titles and artist credits to search for, the text
// as given first: "Abbey Road (Super Deluxe Edition)" is also tried as
// "Abbey Road", "A feat. B & C" also as "A", "B & C", ... Pure functions.

#include <string>
#include <string_view>
#include <vector>

namespace dusklane::info {

// Whether the text (ASCII lower-cased) contains an edition word such as
// "deluxe", "remaster" or "bonus" anywhere.
bool is_variant_suffix(std::string_view text);

// The trimmed title, then each shorter title made by dropping a trailing
// edition note ("(Deluxe)", "[Remastered]", " - 2011 Remaster", ": Special
// Edition") or a long parenthetical of three words or more. Empty for a blank
// title.
std::vector<std::string> lookup_title_candidates(std::string_view title);

// The trimmed credit, then the pieces of it split at collaboration words
// (" feat. ", " & ", ",", ...), breadth first, each name once (ASCII letter
// case ignored). Empty for a blank credit. Separators match in lower case only.
std::vector<std::string> collaboration_artist_candidates(std::string_view credit);

}  // namespace dusklane::info
