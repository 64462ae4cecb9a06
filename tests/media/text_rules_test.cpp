// The pure rules of reading tracks: source-tag normalisations, and numbers
// from text and names.

#include <gtest/gtest.h>

#include "media/source_tags.hpp"
#include "media/track_reader.hpp"

namespace dusklane::media {
namespace {

using Strings = std::vector<std::string>;

// Each input list is folded to canonical names, and a value that folds to one already present is
// dropped. Format names go the other way, to capitals: "flac" becomes "FLAC".
TEST(NormalizeSourceTags, CanonicalFormsDedupedInOrder) {
  struct Case {
    Strings input;
    Strings expected;
  };
  // In "  web   rip " the outer spaces go and the inner run counts as one separator, which gives
  // web-rip. A value made only of separators, such as "-_-", leaves nothing and is dropped.
  const Case cases[] = {
      {{"CD Rip", "cd_rip", "cd-rip"}, {"cd-rip"}},
      {{"Vinyl", "needle-drop", "flac"}, {"vinyl-rip", "FLAC"}},
      {{"  web   rip ", "Web-Rip"}, {"web-rip"}},
      {{"Digital Download", "parental_advisory", "Live Album", "aiff"},
       {"digital-purchase", "explicit", "live", "AIFF"}},
      {{"", "  ", "-_-"}, {}},
  };
  // The failure message calls front(), so each row needs at least one input value, even the row
  // that expects an empty result.
  for (const Case& c : cases) EXPECT_EQ(normalize_source_tags(c.input), c.expected) << c.input.front();
}

TEST(NormalizeSourceTagKey, StandardKeysAndSeparators) {
  // A standard name is used only when the whole folded key matches: "Vinyl" becomes vinyl-rip,
  // while "Vinyl Rip Deluxe" is merely joined with hyphens. Other punctuation stays, as in
  // "live!", and a key with nothing but separators gives nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Vinyl  ", "vinyl-rip"},
      {"VINYL RIP", "vinyl-rip"},
      {"CD", "cd-rip"},
      {"cd_rip", "cd-rip"},
      {"cd\u2013Rip", "cd-rip"},       // en dash separates
      {"cd\u2012rip", "cd\u2012rip"},  // figure dash does not
      {"Digital Download", "digital-purchase"},
      {"Parental Advisory", "explicit"},
      {"Live Album", "live"},
      {"Vinyl Rip Deluxe", "vinyl-rip-deluxe"},
      {"Live!", "live!"},
      {"_Vinyl_", "vinyl-rip"},
      {"\u00dcber Live", "\u00dcber-live"},  // only ASCII capitals fold
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"--", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_metadata_source_tag_key(input), expected) << input;
}

TEST(NormalizeSourceTagKey, ListDropsEmptyAndRepeatedKeys) {
  // "vinyl rip" repeats the vinyl-rip made from "Vinyl", "--" is empty after folding, and "LP" has
  // no standard name here, so it stays as lp and absorbs the later "lp".
  EXPECT_EQ(normalize_metadata_source_tag_keys({"Vinyl", "vinyl rip", "LP", "--", "lp"}), (Strings{"vinyl-rip", "lp"}));
}

// A tag can hold thousands of values: dropping the repeats must cost work in
// proportion to their number (comparing each value with every earlier one
// took 23 s for 100,000). The measure is the key comparisons made, counted
// for n and 10n values, each given twice in different case.
TEST(NormalizeSourceTags, RepeatsAreDroppedWithWorkLinearInTheValues) {
  using Normalize = Strings (*)(const Strings&);
  // Both functions have the same signature, so one loop can hold them to the same limit.
  const std::pair<const char*, Normalize> lists[] = {
      {"file tags", normalize_source_tags},
      {"editor keys", normalize_metadata_source_tag_keys},
  };
  for (const auto& [name, normalize] : lists) {
    for (std::size_t n : {1'000u, 10'000u}) {
      SCOPED_TRACE(std::string(name) + " n=" + std::to_string(n));
      Strings values;
      Strings expected;
      // These values are already in canonical form, so they are also the expected output, in the
      // same order.
      for (std::size_t i = 0; i < n; ++i) {
        values.push_back("tag-" + std::to_string(i));
        expected.push_back(values.back());
      }
      // The second half differs from the first only in case, so each value must be recognised as a
      // repeat and dropped.
      for (std::size_t i = 0; i < n; ++i) values.push_back("TAG-" + std::to_string(i));
      // The counter is a running total that earlier calls have already raised, so only the
      // difference around this call is meaningful.
      const std::size_t before = source_tag_key_comparisons();
      EXPECT_EQ(normalize(values), expected);
      // values.size() is 2n, so the limit is 4n: 4,000 comparisons for n = 1,000 and 40,000 for n
      // = 10,000. Comparing each value with every earlier one would need 499,500 for the first
      // 1,000 distinct values alone.
      EXPECT_LE(source_tag_key_comparisons() - before, 2 * values.size());
    }
  }
}

TEST(BpmFromText, LeadingNumberRoundedHalfAway) {
  // A comma works as a decimal point, so "1,5" is 1.5 and rounds to 2. Zero means no BPM, also
  // when it comes from rounding: 0.4 becomes 0 and gives nullopt. A second point spoils the whole
  // number instead of ending it, and a value too large for the type is held at INT64_MAX.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"128", 128},
      {" 98.6 ", 99},
      {"127.5", 128},
      {"1,5", 2},
      {"120 BPM", 120},
      {"0", std::nullopt},
      {"0.4", std::nullopt},
      {"abc", std::nullopt},
      {"~120", std::nullopt},
      {"1.2.3", std::nullopt},
      {"99999999999999999999999", INT64_MAX},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(bpm_from_text(input), expected) << input;
}

// White space includes the ideographic space U+3000. When no digit follows, the cursor still
// stands on the character that stopped it, so a caller can go on from there. Unlike bpm_from_text,
// a number that does not fit gives nullopt and not the largest value.
TEST(TakeNumber, SkipsWhiteSpaceAndStopsBeforeTheNextCharacter) {
  CharCursor cursor("\u3000 42-7");
  EXPECT_EQ(take_number(cursor), 42);
  EXPECT_EQ(cursor.peek(), U'-');
  CharCursor letters("x1");
  EXPECT_EQ(take_number(letters), std::nullopt);
  EXPECT_EQ(letters.peek(), U'x');
  CharCursor huge("99999999999999999999");
  EXPECT_EQ(take_number(huge), std::nullopt);
}

TEST(NumbersFromNames, FoldersAndFileNames) {
  struct Case {
    std::string path;
    std::optional<std::int64_t> disc, track;
  };
  // Two numbers joined by "-" or "." are read as disc and track, so "2.05" is disc 2, track 5. In
  // "01 - Title" no second number follows the dash, so 1 is the track.
  const Case cases[] = {
      {"/m/Album/1-03 Title.flac", 1, 3},
      {"/m/Album/2.05.flac", 2, 5},
      {"/m/Album/07 Title.flac", std::nullopt, 7},
      {"/m/Album/01 - Title.flac", std::nullopt, 1},
      {"/m/CD1/3-07 Song.flac", 1, 7},  // the folder wins over the name's 3
      {"/m/Disc 2/01 Intro.flac", 2, 1},
      {"/m/Discography Disc 2/Song.flac", std::nullopt, std::nullopt},  // only the first "disc" is tried
      {"/m/Disk3/x/Song.flac", 3, std::nullopt},                        // folders above count too
      {"/m/Intro.wav", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The folder's disc number is found first and handed to the name parser, which lets it
    // override the one in the name: CD1 with "3-07 Song" gives disc 1, track 7.
    std::optional<std::int64_t> folder = disc_number_from_folders(c.path);
    // Cuts from after the last slash to before the last dot, so "2.05.flac" keeps its inner dot
    // and yields "2.05". Each path in the table therefore needs an extension.
    const std::string stem = c.path.substr(c.path.rfind('/') + 1, c.path.rfind('.') - c.path.rfind('/') - 1);
    NameNumbers numbers = numbers_from_file_name(stem, folder);
    EXPECT_EQ(numbers.disc, c.disc) << c.path;
    EXPECT_EQ(numbers.track, c.track) << c.path;
  }
}

}  // namespace
}  // namespace dusklane::media
