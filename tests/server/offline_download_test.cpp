// Downloading server tracks for offline use against the fake library
// server: the copies and rows a run makes, what it skips and replaces, the
// events it sends, and each way a download can fail without costing a copy.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/offline.hpp"
#include "server/offline_commands.hpp"
#include "server/offline_files.hpp"
#include "server/offline_test_support.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;
using fakes::Delivery;
using fakes::Knob;
using testing::file_bytes;
using testing::folder_names;
using testing::ProgressLog;
using testing::ScriptedPeer;
using Status_ = OfflineDownloadStatus;

// Drives run_offline_downloads against a fake library server and checks what each run leaves: the
// files in the offline folder, the database rows and the progress events. A test changes the
// settings or the server's knobs and then calls run, which hands over the settings as they stand
// at that moment. The event log and the list of warmed references grow over all runs of a test, so
// a test that judges a later run first notes the earlier count or clears the list. Two runs may go
// at once on different threads, which is why the warming callback takes a lock.
class OfflineDownloadTest : public testing::OfflineFixture {
 protected:
  // The last argument replaces the warming step with a recorder, so a test can see which
  // references reached it and in what order without any cover being fetched.
  TextResult<std::vector<db::OfflineDownloadEntry>> run(const std::vector<std::string>& paths) {
    return run_offline_downloads(store.db_path(), settings, paths, log.sink(),
                                 [this](const fs::path&, const AppSettings&, std::string_view reference) {
                                   // One test calls run from two threads, and two unguarded
                                   // appends to the same vector would be a data race.
                                   std::lock_guard lock(warm_mutex);
                                   warmed.emplace_back(reference);
                                 });
  }

  ProgressLog log;
  std::mutex warm_mutex;
  // References in the order the callback got them, added to by every run of the test; clear it
  // before a run whose own share matters.
  std::vector<std::string> warmed;
};

TEST_F(OfflineDownloadTest, DownloadsAnAlbumIntoTheFolderWithItsRows) {
  const std::vector<std::string> album = {ref(1, 0), ref(1, 1), ref(1, 2)};
  const auto answer = run(album);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 3u);
  EXPECT_EQ(folder_names(folder()),
            (std::vector<std::string>{copy_name("t00100.mp3"), copy_name("t00101.mp3"), copy_name("t00102.mp3")}));

  // Matches a UTC time with exactly three decimals, such as 2025-01-31T08:05:09.123Z. regex_match
  // needs the whole string to fit, so a missing "Z" or a fourth decimal fails.
  const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (const std::string& reference : album) {
    const auto stored = row(reference);
    ASSERT_TRUE(stored) << reference;
    // "tessan-track:" is 13 characters long, so substr(13) leaves the bare id:
    // "tessan-track:t00100" gives "t00100", and the file is named after "t00100.mp3".
    EXPECT_EQ(stored->local_path, (folder() / copy_name(reference.substr(13) + ".mp3")).string());
    EXPECT_EQ(file_bytes(stored->local_path), audio_of_album(1));
    EXPECT_EQ(stored->file_size, audio_of_album(1).size());
    EXPECT_EQ(stored->content_type, "audio/mpeg");
    EXPECT_EQ(stored->quality, AudioQuality::original);
    EXPECT_TRUE(std::regex_match(stored->downloaded_at, stamp)) << stored->downloaded_at;
  }
  // Equality of the whole lists means one warming call per track, in the order asked for.
  EXPECT_EQ(warmed, album);
  for (const auto& request : server.requests()) {
    // The server logs every request it gets, so only those for audio are held to the quality
    // parameter.
    if (request.path.starts_with("/api/stream/")) {
      EXPECT_TRUE(request.target.ends_with("?quality=original"));
    }
  }

  // Start, then per track: start, bytes as they come, done with the size.
  const auto events = log.events();
  // At least 11 events: one start, three for each of the three tracks, and one end. It is a lower
  // bound because the number of byte events depends on how the body arrives.
  ASSERT_GE(events.size(), 1u + 3u * 3u + 1u);
  EXPECT_EQ(events.front().status, Status_::running);
  // The opening event already names the first track, with zero bytes and no total, since no answer
  // has announced a length yet.
  EXPECT_EQ(events.front().current_track_path, album[0]);
  EXPECT_EQ(events.front().current_track_downloaded_bytes, 0u);
  EXPECT_EQ(events.front().current_track_total_bytes, std::nullopt);
  EXPECT_EQ(events.back().status, Status_::completed);
  EXPECT_EQ(events.back().completed_tracks, 3u);
  EXPECT_EQ(events.back().current_track_path, std::nullopt);
  // Collects the completed count at the moment each track is reported done; it must step through
  // 1, 2, 3 without a gap.
  std::vector<std::uint64_t> finished;
  for (const auto& event : events) {
    EXPECT_EQ(event.total_tracks, 3u);
    EXPECT_EQ(event.operation, OfflineDownloadOperation::download);
    // The full byte count alone is not enough, as a byte event can reach it before the track
    // counts as done. With 1 already collected, such an event of the second track still says 1 and
    // is passed over; the done event says 2 and is taken.
    if (event.status == Status_::running && event.current_track_downloaded_bytes == audio_of_album(1).size() &&
        event.completed_tracks > finished.size()) {
      finished.push_back(event.completed_tracks);
    }
  }
  EXPECT_EQ(finished, (std::vector<std::uint64_t>{1, 2, 3}));

  // The answer lists every copy on this computer, not only this run's.
  ASSERT_TRUE(run({ref(2, 0)}));
  // Three copies of album 1 and one of album 2 make 4; asking again for the same track adds none.
  EXPECT_EQ(run({ref(2, 0)})->size(), 4u);
}

TEST_F(OfflineDownloadTest, ACopyKeptAtTheQualityIsNotFetchedAgain) {
  ASSERT_TRUE(run({ref(0, 0)}));
  // Requests and events from the first run stay in their logs, so the second run is judged by the
  // difference from these two counts.
  const std::size_t before = stream_requests();
  const std::size_t seen = log.events().size();
  warmed.clear();
  // The reference is given twice on purpose: the events below report a total of 1, so repeats are
  // dropped before the tracks are counted.
  ASSERT_TRUE(run({ref(0, 0), ref(0, 0)}));
  EXPECT_EQ(stream_requests(), before);
  EXPECT_EQ(warmed, std::vector<std::string>{ref(0, 0)});  // the cover is still looked after
  const auto all = log.events();
  const std::vector<OfflineDownloadProgress> events(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
  ASSERT_EQ(events.size(), 4u);  // start, track start, track skipped, end
  EXPECT_EQ(events[2].completed_tracks, 1u);
  // A skipped track counts as completed but carries no byte count, which sets it apart from a
  // fetched one, whose done event carries the full size.
  EXPECT_EQ(events[2].current_track_downloaded_bytes, std::nullopt);
  EXPECT_EQ(events[3].total_tracks, 1u);
}

TEST_F(OfflineDownloadTest, AnotherServersCopyOfTheSameIdIsNeitherKeptNorReplaced) {
  ASSERT_TRUE(run({ref(0, 0)}));
  // Taken while the settings still point at the first server; the lookup at the end needs this
  // account to find the first copy again.
  const BackendAccount first = account();
  const auto first_copy = row(ref(0, 0));

  // The optional lets the library be declared before the server and still be built from it. Locals
  // are destroyed in reverse order, so the server goes first and the library outlives it.
  std::optional<fakes::FakeServerLibrary> other_library;
  fakes::FakeLibraryServer other;
  other_library.emplace(other, fakes::FakeLibraryShape{.albums = 4, .tracks_per_album = 3}, *audio_);
  settings = testing::settings_for(other);
  store.save(settings);
  const auto answer = run({ref(0, 0)});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 1u);  // this server's copies only
  // Must end at 1: a count of 0 would mean that the first server's copy had been taken for this
  // server's track.
  std::size_t fetched = 0;
  for (const auto& request : other.requests()) fetched += request.path == stream_path(0, 0);
  EXPECT_EQ(fetched, 1u);

  const auto second_copy = row(ref(0, 0));
  EXPECT_EQ(answer->front(), *second_copy);
  // The id is the same on both servers, so the paths can differ only if the account is part of the
  // file name; otherwise the second download would overwrite the first.
  EXPECT_NE(second_copy->local_path, first_copy->local_path);
  EXPECT_EQ(db::get_offline_download(store.db_path(), first, ref(0, 0)).value(), first_copy);
  EXPECT_EQ(file_bytes(first_copy->local_path), audio_of_album(0));
  EXPECT_EQ(folder_names(folder()).size(), 2u);
}

TEST_F(OfflineDownloadTest, AnotherQualityReplacesTheCopyOnlyOnceTheNewOneIsComplete) {
  settings.download_quality = AudioQuality::streaming;
  ASSERT_TRUE(run({ref(0, 1)}));
  const auto old_copy = row(ref(0, 1));

  settings.download_quality = AudioQuality::original;
  // The body breaks off partway, so the run fails after some bytes have already been received.
  server.set_knob(stream_path(0, 1), Knob::broken(Delivery::cut_midway));
  EXPECT_FALSE(run({ref(0, 1)}));
  // The row still says streaming quality. This check matters most, because both qualities have the
  // same bytes here and would use the same file name.
  EXPECT_EQ(row(ref(0, 1)), old_copy);  // the earlier copy and its row are untouched
  EXPECT_EQ(file_bytes(old_copy->local_path), audio_of_album(0));
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{copy_name("t00001.mp3")});

  // A new type of file: the new copy is stored, then the old file goes.
  server.set_knob(stream_path(0, 1), Knob{.content_type = "audio/flac"});
  ASSERT_TRUE(run({ref(0, 1)}));
  const auto replaced = row(ref(0, 1));
  EXPECT_EQ(replaced->quality, AudioQuality::original);
  EXPECT_EQ(replaced->content_type, "audio/flac");
  // The extension went from .mp3 to .flac, so the new file could not simply overwrite the old one;
  // the old file has to be deleted as a step of its own.
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{copy_name("t00001.flac")});
}

TEST_F(OfflineDownloadTest, TheContentTypeNamesTheExtension) {
  struct Case {
    std::string content_type;
    std::string file;
  };
  // The type is matched without regard to case or to parameters after the semicolon, x-flac counts
  // as FLAC, and an unknown or empty type falls back to .audio.
  const Case cases[] = {
      {"Audio/MPEG; charset=binary", copy_name("t00000.mp3")},
      {"audio/x-flac", copy_name("t00000.flac")},
      {"application/octet-stream", copy_name("t00000.audio")},
      {"", copy_name("t00000.audio")},
  };
  for (const Case& c : cases) {
    // Without the removal, the copy from the previous case would be kept at the same quality and
    // the new type never requested. In the first case there is no copy yet, and the removal must
    // still succeed.
    ASSERT_TRUE(remove_offline_tracks(store.db_path(), {ref(0, 0)}, {}));
    server.set_knob(stream_path(0, 0), Knob{.content_type = c.content_type});
    ASSERT_TRUE(run({ref(0, 0)})) << c.content_type;
    EXPECT_EQ(folder_names(folder()), std::vector<std::string>{c.file}) << c.content_type;
    // The row keeps the header as it was sent, "Audio/MPEG; charset=binary" included; only the
    // choice of extension normalizes it.
    EXPECT_EQ(row(ref(0, 0))->content_type, c.content_type);
  }

  // This answer has no Content-Type header at all, which is stored as no value, unlike the empty
  // header above, which is stored as an empty string.
  ScriptedPeer untyped("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  settings.tessan_backend_url = untyped.origin();
  ASSERT_TRUE(run({ref(3, 2)}));
  EXPECT_EQ(row(ref(3, 2))->content_type, std::nullopt);
  EXPECT_EQ(file_bytes(folder() / copy_name("t00302.audio")), "abc");
}

TEST_F(OfflineDownloadTest, RefusalsBeforeAnyWorkSendNoEvent) {
  struct Case {
    std::vector<std::string> paths;
    bool server_mode;
    std::string error;
  };
  // The prefix must match exactly from the first character. A plain path, a leading space and a
  // capital T are all dropped, which leaves nothing and gives the same error as an empty list.
  const Case cases[] = {
      {{ref(0, 0)}, false, "Offline downloads are only available in Dusklane Audio Library backend mode"},
      {{}, true, "No backend tracks were provided for offline download"},
      {{"/music/a.flac", " tessan-track:t00000", "Tessan-track:t00000"},
       true,
       "No backend tracks were provided for offline download"},
  };
  for (const Case& c : cases) {
    settings.library_source = c.server_mode ? LibrarySource::tessan_backend : LibrarySource::local_folders;
    const auto answer = run(c.paths);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  // The log covers all three cases, and the folder must not exist either: a refused run does not
  // even create it.
  EXPECT_TRUE(log.events().empty());
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(OfflineDownloadTest, AFailedTrackIsReportedAndTheRestGoOn) {
  server.set_knob(stream_path(2, 1), Knob::error(404, "Track not found"));
  // The third reference has the right prefix, so it is not dropped like a foreign path; its blank
  // id makes it a track that fails, with an event of its own.
  const auto answer = run({ref(2, 0), ref(2, 1), "tessan-track:  ", ref(2, 2)});
  ASSERT_FALSE(answer);
  // The message holds the route pattern with ":id", not the id of the track that failed.
  EXPECT_NE(answer.error().find("route=/api/stream/:id; status=404 Not Found"), std::string::npos) << answer.error();
  EXPECT_EQ(folder_names(folder()), (std::vector<std::string>{copy_name("t00200.mp3"), copy_name("t00202.mp3")}));
  EXPECT_TRUE(row(ref(2, 0)) && row(ref(2, 2)));
  EXPECT_FALSE(row(ref(2, 1)));

  std::vector<std::pair<std::string, std::string>> failures;
  for (const auto& event : log.events()) {
    // Each failed track is reported while the run is still going; the closing event has the error
    // status and is left out here.
    if (event.status == Status_::running && event.error_message) {
      failures.emplace_back(*event.current_track_path, *event.error_message);
    }
  }
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].first, ref(2, 1));
  EXPECT_EQ(failures[0].second, answer.error());
  EXPECT_EQ(failures[1],
            std::make_pair(std::string("tessan-track:  "), std::string("Invalid backend track reference")));
  const auto last = log.events().back();
  EXPECT_EQ(last.status, Status_::error);
  // Completed means dealt with: two downloaded and two failed tracks make 4. The run's own error
  // is the first failure, not the last.
  EXPECT_EQ(last.completed_tracks, 4u);
  EXPECT_EQ(last.error_message, answer.error());
}

TEST_F(OfflineDownloadTest, BodiesThatDoNotMatchTheirLengthLeaveNothingBehind) {
  struct Case {
    std::string name;
    std::string answer;
    std::optional<std::string> copy;  // none: the download fails
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n";
  // The first answer announces 10 bytes and sends 5. The second sends a chunk of 8 against an
  // announced 4. The third also sends 8 against 4, but unchunked, so the body ends after "1234"
  // and the download succeeds.
  const Case cases[] = {
      {"fewer bytes, then the connection closes", head + "Content-Length: 10\r\n\r\n12345", std::nullopt},
      {"more bytes than announced, chunked",
       head + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n0\r\n\r\n", std::nullopt},
      {"bytes past the announced length are not the body", head + "Content-Length: 4\r\n\r\n12345678", "1234"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.answer);
    settings.tessan_backend_url = peer.origin();
    store.save(settings);  // the removal below takes the saved server's copies
    const auto answer = run({ref(0, 2)});
    if (c.copy) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(file_bytes(folder() / copy_name("t00002.mp3")), *c.copy) << c.name;
      // Clears the one successful copy, since the check after the loop expects an empty folder.
      ASSERT_TRUE(remove_offline_tracks(store.db_path(), {ref(0, 2)}, {}));
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), "Unable to read downloaded track bytes from Tessan backend") << c.name;
      EXPECT_EQ(folder_names(folder()), std::vector<std::string>{}) << c.name;
      EXPECT_FALSE(row(ref(0, 2))) << c.name;
    }
  }

  // The fake server cutting its body in the middle.
  settings = testing::settings_for(server);
  server.set_knob(stream_path(0, 2), Knob::broken(Delivery::cut_midway));
  EXPECT_EQ(run({ref(0, 2)}).error(), "Unable to read downloaded track bytes from Tessan backend");
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{});
}

TEST_F(OfflineDownloadTest, AnUnreachableServerIsTheFailureOfTheFirstTrackToFetch) {
  ASSERT_TRUE(run({ref(1, 0)}));
  // Copies belong to an account, and the account changes with the address set next. The row is
  // therefore kept here and stored again under the new account; otherwise this track too would
  // need a download.
  const auto kept = row(ref(1, 0));
  settings.tessan_backend_url = "http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port());
  ASSERT_TRUE(db::upsert_offline_download(store.db_path(), account(), *kept));  // the copy, as this server's
  // The first track is already held, so the second is the first to need the server and supplies
  // the error.
  const auto answer = run({ref(1, 0), ref(1, 1)});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Unable to download track data from " + *settings.tessan_backend_url);
  EXPECT_TRUE(row(ref(1, 0)));  // kept: it needed no server
}

TEST_F(OfflineDownloadTest, ARowThatCannotBeStoredTakesItsFileWithIt) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.db_path().c_str(), &db), SQLITE_OK);
  // The trigger lives in the database file, so it also binds the connections a run opens. It
  // refuses only the insert: the audio arrives and is written, and the failure comes when the row
  // is stored.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse_copies BEFORE INSERT ON offline_downloads "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const auto answer = run({ref(3, 0), ref(3, 1)});
  ASSERT_FALSE(answer);
  // A file without a row would belong to no listed copy, so it goes when its row is refused.
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{});
  EXPECT_EQ(log.events().back().status, Status_::error);
  // Two tracks were asked for, yet the closing event names the first, with the same message the
  // caller gets.
  EXPECT_EQ(log.events().back().current_track_path, ref(3, 0));
  EXPECT_EQ(log.events().back().error_message, answer.error());
}

TEST_F(OfflineDownloadTest, ByteProgressIsSentAtMostAboutTenTimesASecond) {
  // 600,000 bytes in pieces of 4096 make 147 pieces; with a 2 ms pause for each, the body takes
  // roughly 0.3 s, long enough for the limit to show.
  const std::string big(600'000, 'x');
  server.set_knob(stream_path(0, 0), Knob{.body = big,
                                          .content_type = "audio/mpeg",
                                          .delivery = Delivery::trickle,
                                          .trickle_piece = 4096,
                                          .trickle_pause = std::chrono::milliseconds(2)});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(run({ref(0, 0)}));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  std::size_t byte_events = 0;
  for (const auto& event : log.events()) {
    const auto bytes = event.current_track_downloaded_bytes.value_or(0);
    // Strictly between zero and the full size, so the start and done events are not counted.
    byte_events += bytes > 0 && bytes < big.size();
  }
  // About 150 pieces arrive; one event per interval passes, plus the first.
  const auto intervals = elapsed / OfflineProgressReporter::kByteInterval;
  // The bound comes from the measured time, so a slow machine raises it instead of failing the
  // test. With an interval of 100 ms, a run of 320 ms gives 3 and allows 5 events.
  EXPECT_LE(byte_events, static_cast<std::size_t>(intervals) + 2) << byte_events << " in " << intervals;
  EXPECT_EQ(file_bytes(folder() / copy_name("t00000.mp3")), big);
}

TEST_F(OfflineDownloadTest, TwoRunsOfTheSameTrackAtOnceLeaveOneWholeCopy) {
  // Slow delivery in small pieces keeps both transfers going long enough to overlap.
  server.set_knob(stream_path(1, 1), Knob::trickled(2048, std::chrono::milliseconds(1)));
  // Starts as an error, so the check below cannot pass unless the thread has stored a real answer.
  TextResult<std::vector<db::OfflineDownloadEntry>> first = std::unexpected(std::string());
  std::thread other([&] { first = run({ref(1, 1)}); });
  const auto second = run({ref(1, 1)});
  // The thread writes to first, so it may be read only after the join.
  other.join();
  ASSERT_TRUE(first && second) << (first ? second.error() : first.error());
  // A single name also shows that neither run left its temporary file behind.
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{copy_name("t00101.mp3")});
  EXPECT_EQ(file_bytes(folder() / copy_name("t00101.mp3")), audio_of_album(1));
}

}  // namespace
}  // namespace dusklane::server
