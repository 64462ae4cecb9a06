// The pure half of the album-metadata refresh: reading a release document,
// the title similarity, pairing the album's files with release tracks, the
// score and the verdict. Expected scores are the exact doubles the terms
// give when added in their fixed order, so a sum that lands a rounding step
// below a threshold is seen to stay below it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "info/release_candidate.hpp"
#include "info/release_scoring.hpp"
#include "info/title_similarity.hpp"
#include "info/track_pairing.hpp"
#include "json/json.hpp"

namespace dusklane::info {
namespace {

// Takes the refresh through its steps on inputs built in memory: JSON text becomes a
// ReleaseCandidate, titles are compared as normalized words, files are paired with release tracks,
// the pairs feed a score, and the scores are ranked into a verdict. Small builders make the files
// and candidates, and tables hold the cases for years, credits, titles, scores and verdicts. Pairs
// and matches point into the tracks and candidates they were made from, so those must be in place
// first and outlive them.
json::Value parsed(const std::string& text) { return MUST(json::parse(text)); }

}  // namespace

// Found by the test framework in the record's own namespace; this file's alone.
static void PrintTo(const CandidateTrack& track, std::ostream* out) {
  *out << "{" << track.disc_number << "/" << track.position << " " << track.title << " by "
       << track.artist.value_or("-") << ", " << (track.length_seconds ? std::to_string(*track.length_seconds) : "-")
       << " s, " << track.recording_id.value_or("-") << ", " << track.track_id.value_or("-") << "}";
}

namespace {

// The arguments run number, seconds, disc, so local("b", 2, 1, 2) is track 2 of disc 2 and one
// second long. A disc left out stays empty in the Track and is read as disc 1 when files are
// paired.
Track local(std::string title, std::optional<std::int64_t> number, std::optional<std::uint64_t> seconds,
            std::optional<std::int64_t> disc = std::nullopt) {
  Track track;
  // Built while title still holds its text, since the next line moves it away. The duplicate test
  // expects paths of exactly this form.
  track.path = "/music/" + title + ".mp3";
  track.title = std::move(title);
  track.track_number = number;
  track.duration_seconds = seconds;
  track.disc_number = disc;
  return track;
}

// Fills the record by position: no artist ahead of the length, no recording id or track id after
// it. A change to the member order of CandidateTrack has to be followed here.
CandidateTrack release_track(std::int64_t disc, std::int64_t position, std::string title,
                             std::optional<std::uint64_t> seconds) {
  return CandidateTrack{disc, position, std::move(title), std::nullopt, seconds, std::nullopt, std::nullopt};
}

// The id is "r1" for each release built here, so tests that need to tell candidates apart must go
// by title or address.
ReleaseCandidate release(std::string title, std::optional<std::string> artist, std::vector<CandidateTrack> tracks) {
  return ReleaseCandidate{"r1", std::move(title), std::move(artist), std::nullopt, std::nullopt, std::move(tracks)};
}

// --- Reading a release -------------------------------------------------------------------

TEST(ReleaseDocument, ReadsTheFieldsTheRefreshUses) {
  // The first medium has no position and becomes disc 1 by its place in the list, while the second
  // is disc 7 by its text "+7". The two dates differ so that the year shows which one was read.
  const auto candidate = extract_release_candidate(parsed(R"({
    "id": "r-1", "title": "  Bookends ", "date": "1968-04-03",
    "first-release-date": "1960",
    "artist-credit": [{"name": "Simon", "joinphrase": " & "}, {"artist": {"name": "Garfunkel"}}],
    "release-group": {"id": "g-1"},
    "media": [
      {"tracks": [{"id": "t-1", "title": " Save the Life ", "length": 1500,
                   "recording": {"id": "rec-1", "length": 9000}}]},
      {"position": "+7", "tracks": [
        {"title": null, "recording": {"title": "From Recording", "length": 1499,
                                      "artist-credit": [{"name": "Paul"}]}},
        {"title": "  ", "recording": {"title": "Not Taken"}},
        {"position": "3", "title": "Third", "length": 0, "artist-credit": [{"name": "Art"}]}]}
    ]})"));
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->id, "r-1");
  EXPECT_EQ(candidate->title, "Bookends");
  EXPECT_EQ(candidate->artist, "Simon & Garfunkel");
  EXPECT_EQ(candidate->year, 1968);
  EXPECT_EQ(candidate->release_group_id, "g-1");
  // Lengths are given in milliseconds and rounded to the nearest second: 1500 becomes 2 and 1499
  // becomes 1. The track's own 1500 wins over its recording's 9000, and a length of 0 counts as
  // unknown. Without a credit of its own, a track takes its recording's, here "Paul".
  const std::vector<CandidateTrack> expected{
      {1, 1, "Save the Life", std::nullopt, 2, "rec-1", "t-1"},
      // A missing title falls back to the recording's; a blank one is
      // skipped but still counted; a text position reads as its number.
      {7, 1, "From Recording", "Paul", 1, std::nullopt, std::nullopt},
      {7, 3, "Third", "Art", std::nullopt, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(candidate->tracks, expected);
}

// A position that cannot be read gives way to the place in the list, counted from 1: "+-2" and "-"
// become tracks 1 and 2, and "x" becomes disc 2. The last track's position is one above the
// largest signed 64-bit value, so it must be refused instead of wrapping to a negative number. An
// empty id is still an id here, unlike a missing one.
TEST(ReleaseDocument, PositionsThatAreNoNumbersCountInDocumentOrder) {
  const auto candidate = extract_release_candidate(parsed(R"({"id": "", "title": "T", "media": [
      {"position": 1.0, "tracks": [{"title": "a", "position": "+-2"}, {"title": "b", "position": "-"}]},
      {"position": "x", "tracks": [{"title": "c", "position": 9223372036854775808}]}]})"));
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->id, "");
  ASSERT_EQ(candidate->tracks.size(), 3u);
  EXPECT_EQ((std::pair{candidate->tracks[0].disc_number, candidate->tracks[0].position}),
            (std::pair<std::int64_t, std::int64_t>{1, 1}));
  EXPECT_EQ((std::pair{candidate->tracks[1].disc_number, candidate->tracks[1].position}),
            (std::pair<std::int64_t, std::int64_t>{1, 2}));
  EXPECT_EQ((std::pair{candidate->tracks[2].disc_number, candidate->tracks[2].position}),
            (std::pair<std::int64_t, std::int64_t>{2, 1}));
}

TEST(ReleaseDocument, YearsComeFromTheDateFirst) {
  struct Case {
    const char* dates;
    std::optional<std::int64_t> year;
  };
  const Case cases[] = {
      {R"("date": "1969-09-26")", 1969},
      {R"("date": "2001")", 2001},
      {R"("date": "19??", "first-release-date": "1970")", std::nullopt},
      {R"("date": "", "first-release-date": "1970")", std::nullopt},
      {R"("date": 1969, "first-release-date": "1970-01")", 1970},
      {R"("first-release-date": "197")", std::nullopt},
  };
  for (const Case& c : cases) {
    // The dates are spliced in after a trailing comma, so each case must hold at least one
    // complete member or the text is not valid JSON. The single titled track keeps the document
    // usable, which leaves the year as the one thing that varies.
    const auto candidate = extract_release_candidate(
        parsed(std::string(R"({"id": "r", "title": "T", "media": [{"tracks": [{"title": "a"}]}], )") + c.dates + "}"));
    ASSERT_TRUE(candidate) << c.dates;
    EXPECT_EQ(candidate->year, c.year) << c.dates;
  }
}

// Each document lacks one thing a candidate needs: an id that is a string, a title that is not
// blank, a media array with at least one titled track, or an object at the top. In the sixth case
// a blank title and an empty recording leave no track, and that refuses the whole release.
TEST(ReleaseDocument, UnusableDocumentsGiveNoCandidate) {
  for (const char* text : {
           R"({"title": "T", "media": [{"tracks": [{"title": "a"}]}]})",
           R"({"id": 5, "title": "T", "media": [{"tracks": [{"title": "a"}]}]})",
           R"({"id": "r", "title": "  ", "media": [{"tracks": [{"title": "a"}]}]})",
           R"({"id": "r", "title": "T"})",
           R"({"id": "r", "title": "T", "media": {"tracks": []}})",
           R"({"id": "r", "title": "T", "media": [{"tracks": [{"title": " "}, {"recording": {}}]}]})",
           R"([])",
       }) {
    EXPECT_FALSE(extract_release_candidate(parsed(text))) << text;
  }
}

// Names and join phrases are strung together in order. A join phrase that is not a string is left
// out, but one entry without a name voids the whole credit, because a partial name would look like
// a different artist. A result that is blank counts as no name.
TEST(ReleaseDocument, ArtistCredits) {
  struct Case {
    const char* credit;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {R"([{"name": "Simon", "joinphrase": " & "}, {"name": "Garfunkel"}])", "Simon & Garfunkel"},
      {R"([{"artist": {"name": "Nina"}, "joinphrase": 3}])", "Nina"},
      {R"([{"name": "Nina"}, {"joinphrase": " & "}])", std::nullopt},
      {R"([{"name": "  ", "joinphrase": " "}])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"name": "Nina"})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(artist_credit_name(parsed(c.credit)), c.name) << c.credit;
}

// --- Titles --------------------------------------------------------------------------------

TEST(TitleSimilarity, NormalizesToLowerCaseWords) {
  EXPECT_EQ(normalized_text("  Hello, World!! "), "hello world");
  // Punctuation parts words instead of vanishing, so this is two words and not "acdc".
  EXPECT_EQ(normalized_text("AC/DC"), "ac dc");
  // Text without word characters normalizes to nothing, which the table below scores 0 even
  // against itself.
  EXPECT_EQ(normalized_text("\u00a1\u00bf!"), "");
  // Full lower-casing, one character at a time; numbers of every kind are word characters.
  EXPECT_EQ(normalized_text("\u0130STANBUL \u00bd \u2163 \u039f\u0394\u039f\u03a3"),
            "i\u0307stanbul \u00bd \u2173 \u03bf\u03b4\u03bf\u03c3");
}

// Equal word sets score 1 in whatever order the words stand, and one text contained in the other
// scores 0.7. Otherwise the score is the shared words over the distinct words of both: "Blue
// Train" and "Blue Monday" share one of three, hence 1/3.
TEST(TitleSimilarity, Table) {
  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  const Case cases[] = {
      {"Abbey Road", "ABBEY ROAD!", 1.0},
      {"Let It Be", "Let It Be... Naked", 0.7},
      {"The Wall", "Wall, The", 1.0},
      {"Blue Train", "Blue Monday", 1.0 / 3.0},
      {"art", "Heart", 0.7},  // a plain substring, not whole words
      {"Blue Train", "Green Day", 0.0},
      {"!!!", "!!!", 0.0},
      {"", "Abbey Road", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_title_match(c.a, c.b), c.similarity) << c.a << " / " << c.b;
}

// --- Pairing -------------------------------------------------------------------------------

std::vector<std::string> paired_titles(const std::vector<TrackPair>& pairs) {
  std::vector<std::string> titles;
  // Writes each pair as file=release and keeps the order of the pairs, so the tests check the
  // order as well as the partners.
  for (const TrackPair& pair : pairs) titles.push_back(pair.local->title + "=" + pair.release->title);
  return titles;
}

TEST(TrackPairing, NumbersDecideWhenAllAreFound) {
  // The files are listed with disc 2 first, and "a" has no disc, so it must be found at disc 1,
  // track 1.
  const std::vector<Track> tracks{local("b", 2, 1, 2), local("a", 1, 1)};
  // The later of two release tracks at one position is the one indexed.
  const ReleaseCandidate candidate = release(
      "T", std::nullopt,
      {release_track(1, 1, "one", 1), release_track(2, 2, "two", 1), release_track(2, 2, "two again", 1)});
  const auto pairs = track_alignment_for_candidate(tracks, candidate);
  ASSERT_TRUE(pairs);
  // Pairing by number keeps the order of the files. It also succeeds with two files against three
  // release tracks, so a difference in count is not refused at this step.
  EXPECT_EQ(paired_titles(*pairs), (std::vector<std::string>{"b=two again", "a=one"}));
}

TEST(TrackPairing, FallsBackToSortedOrderWhenANumberIsMissingOrUnknown) {
  const ReleaseCandidate candidate = release(
      "T", std::nullopt, {release_track(1, 2, "y", 1), release_track(1, 1, "x", 1), release_track(1, 3, "z", 1)});
  // A track without a number sorts last on its disc; titles break ties.
  // (The pairs point into the tracks, so these outlive them.)
  const std::vector<Track> numbered_but_one{local("c", std::nullopt, 1), local("b", 2, 1), local("a", 1, 1)};
  const auto unnumbered = track_alignment_for_candidate(numbered_but_one, candidate);
  ASSERT_TRUE(unnumbered);
  // One file without a number moves the whole album to sorted order. The release side is sorted
  // too, as "y" comes before "x" in the candidate, and the pairs now come in sorted order instead
  // of file order.
  EXPECT_EQ(paired_titles(*unnumbered), (std::vector<std::string>{"a=x", "b=y", "c=z"}));
  // Track 0 and an unknown number also fall back.
  const std::vector<Track> with_unknown{local("q", 0, 1), local("p", 7, 1), local("r", 1, 1)};
  const auto unknown = track_alignment_for_candidate(with_unknown, candidate);
  ASSERT_TRUE(unknown);
  // Track 0 sorts as the number 0, ahead of track 1, whereas a missing number sorts last. File "r"
  // has number 1 and still gets "y" from position 2, because numbers and sorted order are not
  // mixed within one album.
  EXPECT_EQ(paired_titles(*unknown), (std::vector<std::string>{"q=x", "r=y", "p=z"}));
}

// The search for collisions looks at usable numbers: the last check has two files with track 0 on
// the same disc, and they do not collide.
TEST(TrackPairing, TwoFilesAtOnePositionAreReportedNotPaired) {
  const ReleaseCandidate candidate = release(
      "T", std::nullopt, {release_track(1, 1, "x", 1), release_track(1, 2, "y", 1), release_track(1, 3, "z", 1)});
  // A disc left out is disc 1, so these two collide; the unnumbered third
  // would otherwise send the pairing to sorted order, which would guess.
  const std::vector<Track> tracks{local("a", 2, 1), local("b", 2, 1, 1), local("c", std::nullopt, 1)};
  const auto pairs = track_alignment_for_candidate(tracks, candidate);
  ASSERT_FALSE(pairs);
  // The error names disc 1, track 2 and then the paths in file order, so the two files can be
  // found on disk.
  EXPECT_EQ(pairs.error(), (DuplicateTrackPosition{1, 2, {"/music/a.mp3", "/music/b.mp3"}}));
  // A collision also leaves the candidate without a score, so it cannot take part in the ranking.
  EXPECT_FALSE(score_candidate("T", std::nullopt, tracks, candidate));

  // The same numbers on different discs are no collision.
  EXPECT_FALSE(find_duplicate_position({local("a", 2, 1, 1), local("b", 2, 1, 2), local("c", 0, 1), local("d", 0, 1)}));
}

// --- Scoring -------------------------------------------------------------------------------

struct ScoreCase {
  const char* name;
  std::optional<std::string> album_artist;
  std::vector<Track> tracks;
  ReleaseCandidate candidate;
  std::optional<double> score;  // none: not comparable
};

// The scores follow from seven weights that add up to 1: album title 0.26, artist 0.20, track
// count 0.18, disc layout 0.08, track positions 0.14, track titles 0.10 and durations 0.04. The
// last three are averaged over the pairs. A changed weight shifts many rows here, and the rows
// next to 0.72 also depend on the order in which the terms are added.
std::vector<ScoreCase> score_cases() {
  const std::vector<Track> album{local("Alpha", 1, 100), local("Beta", 2, 200)};
  const std::vector<CandidateTrack> same{release_track(1, 1, "Alpha", 101), release_track(1, 2, "Beta", 198)};
  // One file against one track with everything but the duration in agreement, so whatever is
  // missing from 1 comes out of the 0.04 for durations. The name and the score are left for the
  // caller to fill in.
  auto one_duration = [](std::uint64_t release_seconds) {
    return ScoreCase{"",
                     "Nina",
                     {local("Alpha", 1, 100)},
                     release("Blue Train", "Nina", {release_track(1, 1, "Alpha", release_seconds)}),
                     {}};
  };
  // A file side without an artist still earns 0.12 of the 0.20, giving 0.92, while a release
  // without one earns nothing, giving 0.8. Three shared words of five earn 0.6 of 0.20, which is
  // 0.12 again. An extra release track makes the two not comparable instead of lowering the score.
  // In the last row Beta sits at disc 1, track 2 against disc 2, track 1, which costs the 0.08 for
  // discs and half of the 0.14 for positions: 0.85.
  std::vector<ScoreCase> cases{
      {"everything agrees", "Nina", album, release("Blue Train", "Nina", same), 1.0},
      {"no album artist", std::nullopt, album, release("Blue Train", "Nina", same), 0.92},
      {"release without an artist", "Nina", album, release("Blue Train", std::nullopt, same), 0.8},
      {"artist words 3 of 5", "Nina Blue Moon Trio", album, release("Blue Train", "Nina Blue Moon Band", same), 0.92},
      {"one track more", "Nina", album,
       release("Blue Train", "Nina", {same[0], same[1], release_track(1, 3, "Gamma", 1)}), std::nullopt},
      // 0.26*0.7 + 0.12 + 0.18 + 0.08 + 0.14/2 + 0.10*0.7 + 0.04*0.45 is 0.72
      // on paper and a rounding step below it in doubles.
      {"a rounding step below 0.72",
       std::nullopt,
       {local("Alpha", 1, 100), local("Beta", 3, std::nullopt)},
       release("Blue Train Sessions", std::nullopt,
               {release_track(1, 1, "Alpha Take", std::nullopt), release_track(1, 2, "Beta Take", 200)}),
       0.7199999999999999},
      // Only album, artist, count and discs agree: exactly 0.72.
      {"exactly 0.72",
       "Nina",
       {local("Alpha", 2, 100)},
       release("Blue Train", "Nina", {release_track(1, 1, "Omega", 200)}),
       0.72},
      {"discs laid out otherwise", "Nina", album,
       release("Blue Train", "Nina", {release_track(1, 1, "Alpha", 100), release_track(2, 1, "Beta", 200)}), 0.85},
  };
  // The file lasts 100 seconds. A difference of up to 2 earns the full 0.04, up to 5 earns 0.7 of
  // it, up to 10 earns 0.35, and beyond that nothing: 106 gives 0.96 + 0.014 = 0.974. The pairs
  // 105 and 106, 110 and 111 sit on either side of a limit, and 89 shows that a shorter track is
  // treated alike.
  const std::pair<std::uint64_t, double> durations[] = {{102, 1.0},   {103, 0.988}, {105, 0.988}, {106, 0.974},
                                                        {110, 0.974}, {111, 0.96},  {89, 0.96}};
  for (const auto& [seconds, score] : durations) {
    ScoreCase c = one_duration(seconds);
    c.name = "duration";
    c.score = score;
    cases.push_back(std::move(c));
  }
  ScoreCase no_length = one_duration(0);
  no_length.name = "release track without a length";
  // The 0 passed above is a placeholder; the case is about a length that is absent, not one that
  // is zero.
  no_length.candidate.tracks[0].length_seconds.reset();
  // An unknown release length earns 0.4 of the weight: 0.96 + 0.016.
  no_length.score = 0.976;
  cases.push_back(std::move(no_length));
  ScoreCase no_duration = one_duration(100);
  no_duration.name = "file without a duration";
  no_duration.tracks[0].duration_seconds.reset();
  // An unknown file duration earns half of the weight, slightly more than an unknown release
  // length: 0.96 + 0.02.
  no_duration.score = 0.98;
  cases.push_back(std::move(no_duration));
  return cases;
}

TEST(CandidateScore, Table) {
  for (const ScoreCase& c : score_cases()) {
    const auto scored = score_candidate("Blue Train", c.album_artist, c.tracks, c.candidate);
    // Asserted before either side is read, since a row without a score has no number to compare
    // and ends at the next line.
    ASSERT_EQ(scored.has_value(), c.score.has_value()) << c.name;
    if (!scored) continue;
    // Exact equality is intended. EXPECT_DOUBLE_EQ tolerates a few rounding steps and would take
    // 0.7199999999999999 for 0.72, the very difference the rows guard.
    EXPECT_EQ(scored->score, *c.score) << c.name << " (" << c.candidate.tracks.size() << " tracks)";
    EXPECT_EQ(scored->pairs.size(), c.tracks.size()) << c.name;
  }
}

// --- Verdict -------------------------------------------------------------------------------

TEST(CandidateVerdict, Table) {
  struct Case {
    std::vector<double> scores;  // in the order the candidates were found
    Verdict verdict;
    std::size_t best;  // index into `scores`
  };
  // Acceptance needs a best score of at least 0.72 and a lead of at least 0.08 over the runner-up.
  // With 0.85 and 0.90 the lead is 0.05, so the result is ambiguous; 0.80 and 0.90 leave 0.10 and
  // pass. The last row leads by more than 0.08 but is too low, and it still names its best
  // candidate.
  const Case cases[] = {
      {{}, Verdict::no_comparable_release, 0},
      {{0.71}, Verdict::not_confident, 0},
      {{0.7199999999999999}, Verdict::not_confident, 0},
      {{0.72}, Verdict::accepted, 0},
      {{0.75}, Verdict::accepted, 0},
      {{0.85, 0.90}, Verdict::ambiguous, 1},
      {{0.80, 0.90}, Verdict::accepted, 1},
      // 0.92 - 0.84 is a little over 0.08 in doubles, 1.0 - 0.92 a little under.
      {{0.84, 0.92}, Verdict::accepted, 1},
      {{0.92, 1.0}, Verdict::ambiguous, 1},
      // Equal scores keep the order they were found in.
      {{0.95, 0.95}, Verdict::ambiguous, 0},
      {{0.5, 0.6}, Verdict::not_confident, 1},
  };
  for (const Case& c : cases) {
    std::vector<ReleaseCandidate> candidates;
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      candidates.push_back(release("R" + std::to_string(i), std::nullopt, {release_track(1, 1, "a", 1)}));
    }
    std::vector<AlbumMetadataMatch> matches;
    // Addresses are taken in a second loop, after the vector has stopped growing, because
    // push_back may move the elements and leave earlier pointers dangling.
    for (std::size_t i = 0; i < c.scores.size(); ++i) matches.push_back({&candidates[i], c.scores[i], {}});
    const Ranking ranking = rank_matches(std::move(matches));
    EXPECT_EQ(ranking.verdict, c.verdict) << ::testing::PrintToString(c.scores);
    if (c.scores.empty()) {
      EXPECT_FALSE(ranking.best);
      // With no scores the index in the row means nothing, so the check of the best match is
      // skipped.
      continue;
    }
    ASSERT_TRUE(ranking.best);
    // Compares addresses, which proves that the ranking hands back the caller's own candidate and,
    // for equal scores, the one found first.
    EXPECT_EQ(ranking.best->candidate, &candidates[c.best]) << ::testing::PrintToString(c.scores);
  }
}

}  // namespace
}  // namespace dusklane::info
