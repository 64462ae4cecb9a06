/*
 * Checks the form in which a library is answered: a JsonAnswer that keeps the tracks apart as
 * records beside the rest of the JSON. Put together by whole_text it must equal the plain
 * serialization, byte for byte; written as rows by list_text it must read back to the same tracks
 * in less space. The last test compares the records of two answers one by one.
 */
#include "app/library_answers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "shell/json_answer.hpp"
#include "support/record_lines.hpp"

namespace dusklane {
namespace {

BootstrapPayload library_of(int tracks) {
  BootstrapPayload payload;
  std::vector<Track> list;
  for (int i = 0; i < tracks; ++i) {
    list.push_back(Track{.id = std::to_string(i), .path = "/m/\"" + std::to_string(i) + "\".flac", .title = "t"});
  }
  payload.library.tracks = std::move(list);
  payload.library.track_count = static_cast<std::uint64_t>(tracks);
  // The word tracks and a quoted path also occur here, outside the track list, so the list cannot
  // be told by its text alone.
  payload.playlists = {SavedPlaylist{.id = "1", .name = "tracks", .track_paths = {"/m/\"1\".flac"}}};
  return payload;
}

TEST(LibraryAnswers, StandForTheWholeAnswerWithTheTracksApart) {
  for (const int tracks : {0, 1, 3, 10'000}) {  // the last written in runs on several cores
    const BootstrapPayload payload = library_of(tracks);
    const shell::JsonAnswer answer = library_answer(payload);
    EXPECT_EQ(answer.records_at, "/library/tracks");
    EXPECT_EQ(answer.records->size(), static_cast<std::size_t>(tracks));
    EXPECT_EQ(shell::whole_text(answer), json::to_json(payload));

    const AppBootstrapState state{payload, "notice", true};
    const shell::JsonAnswer at_start = library_answer(state);
    EXPECT_EQ(at_start.records_at, "/bootstrap/library/tracks");
    EXPECT_EQ(shell::whole_text(at_start), json::to_json(state));
  }
}

TEST(LibraryAnswers, RowsLeaveOutWhatTheRowBeforeHasAndReadBackToTheRecords) {
  // Albums of neighbours that share most values, each differing in a few;
  // the large one is written in runs on several cores.
  for (const int count : {1, 7, 10'000}) {
    BootstrapPayload payload = library_of(count);
    // Each remainder changes at its own pace, so values appear and vanish between neighbours:
    // track 9 is in Album 2 with artist A, the cd-rip tag and rating 3, while track 10 has neither
    // tag nor rating, and its row has to say so, since a value left out means the one before.
    for (int i = 0; i < count; ++i) {
      Track& track = payload.library.tracks.edit(static_cast<std::size_t>(i));
      track.album = "Album " + std::to_string(i / 4);
      track.artist = i % 5 == 0 ? std::nullopt : std::optional<std::string>("A");
      track.source_tags = i % 3 == 0 ? std::vector<std::string>{"cd-rip"} : std::vector<std::string>{};
      track.rating = i % 4 == 1 ? std::optional<std::int64_t>(i % 6) : std::nullopt;
      track.is_favorite = i % 7 < 2;
    }
    const shell::JsonAnswer answer = library_answer(payload);
    const auto text = shell::list_text(answer, shell::records_offset(answer).value(), 0);
    ASSERT_TRUE(text.lines);
    const record_lines::Read read = record_lines::read(text.text);
    ASSERT_EQ(read.records.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(json::parse(read.records[i]).value(), json::parse(json::to_json(payload.library.tracks[i])).value())
          << "track " << i;
    }
    // A single row has no row before it to save against, so the size bound starts with seven
    // tracks.
    if (count > 1) {
      EXPECT_LT(text.text.size(), json::to_json(payload).size() / 2);
    }
  }
}

TEST(LibraryAnswers, TheRowKeysAreThoseThePageBuildsTracksFrom) {
  // Other keys would still be read, only more slowly.
  std::ifstream file(DUSKLANE_PAGE_TRACK_KEYS);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  const std::string page_keys((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(json::parse(library_answer(library_of(1)).records->row_keys()).value(), json::parse(page_keys).value());
}

TEST(LibraryAnswers, ARecordIsTheSameWhenSharedOrEqualAndNotOtherwise) {
  const BootstrapPayload earlier = library_of(3);
  BootstrapPayload later = earlier;
  // Must change later alone; earlier has to keep its own track 1, or the two answers would agree
  // there.
  later.library.tracks.edit(1).rating = 2;
  later.library.tracks.replace(2, earlier.library.tracks[2]);  // read again, unchanged
  const auto before = library_answer(earlier);
  const auto after = library_answer(later);
  EXPECT_TRUE(after.records->same_as(0, *before.records));
  EXPECT_FALSE(after.records->same_as(1, *before.records));
  EXPECT_TRUE(after.records->same_as(2, *before.records));
  EXPECT_EQ(after.records->json_of(1), json::to_json(later.library.tracks[1]));
}

}  // namespace
}  // namespace dusklane
