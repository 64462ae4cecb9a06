// Title and artist-credit candidates: the plainer forms searched after the
// text as given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/candidates.hpp"

namespace dusklane::info {
namespace {

using Texts = std::vector<std::string>;

// The whole vector is compared, so order and duplicates count; an empty list means there is
// nothing to search.
struct Case {
  std::string input;
  Texts expected;
};

// The trimmed text comes first, then each entry drops one more note from the end: "Title
// [Remastered] (Deluxe Edition)" loses the round brackets, then the square ones. "(Deluxe
// Edition)" stays whole, since dropping it would leave nothing.
TEST(TitleCandidates, DropEditionNotesOneAtATime) {
  const std::vector<Case> cases = {
      {"Abbey Road (Super Deluxe Edition)", {"Abbey Road (Super Deluxe Edition)", "Abbey Road"}},
      {"Title [Remastered] (Deluxe Edition)", {"Title [Remastered] (Deluxe Edition)", "Title [Remastered]", "Title"}},
      {"Title - 2011 Remaster", {"Title - 2011 Remaster", "Title"}},
      {"Title \u2013 Expanded", {"Title \u2013 Expanded", "Title"}},
      {"Title: The Special Edition", {"Title: The Special Edition", "Title"}},
      // Only the last " - " is looked at: "B" is no edition note.
      {"A - B - Remastered", {"A - B - Remastered", "A - B"}},
      {"Greatest Hits (Live at the Apollo)", {"Greatest Hits (Live at the Apollo)", "Greatest Hits"}},
      {"Greatest Hits (Live)", {"Greatest Hits (Live)"}},
      {"(Deluxe Edition)", {"(Deluxe Edition)"}},
      {"  Spaced Out (Bonus Tracks)  ", {"Spaced Out (Bonus Tracks)", "Spaced Out"}},
      {" \t ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup_title_candidates(c.input), c.expected) << c.input;
}

// "Reversion" passes, so the match also works inside a word.
TEST(TitleCandidates, EditionWordsAreFoundAnywhereInAnyCase) {
  for (const char* text : {"DELUXE", "Bonus Tracks", "Reversion", "super deluxe"})
    EXPECT_TRUE(is_variant_suffix(text)) << text;
  for (const char* text : {"Live", "", "Remix"}) EXPECT_FALSE(is_variant_suffix(text)) << text;
}

// Splits of the whole text come before splits of its parts: "A feat. B & C" gives "A" and "B & C"
// at one separator, "A feat. B" and "C" at the other, and then "B" from "B & C", whose "C" is
// already listed. "A & a" shows that names are compared without case and the first spelling stays.
TEST(ArtistCandidates, SplitBreadthFirstEachNameOnce) {
  const std::vector<Case> cases = {
      {"Simon & Garfunkel", {"Simon & Garfunkel", "Simon", "Garfunkel"}},
      {"A feat. B & C", {"A feat. B & C", "A", "B & C", "A feat. B", "C", "B"}},
      {"A, B, C", {"A, B, C", "A", "B", "C"}},
      {"A & a", {"A & a", "A"}},
      {"A &", {"A &"}},
      {"AC/DC", {"AC/DC"}},
      {"A \u00d7 B", {"A \u00d7 B", "A", "B"}},
      {"  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collaboration_artist_candidates(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace dusklane::info
