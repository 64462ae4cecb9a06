// get_cover_art over a real store: local covers only for library tracks,
// and the cache, offline-copy and server steps of server tracks.

#include <gtest/gtest.h>

#include <filesystem>

#include "audio_fixtures.hpp"
#include "catalog_choice.hpp"
#include "cover_fixtures.hpp"
#include "db/caches.hpp"
#include "db/database.hpp"
#include "db/offline.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "info/commands.hpp"
#include "library/library_store.hpp"
#include "library/scan.hpp"
#include "media/asset_cache.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/track_covers.hpp"

namespace dusklane::info {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using library::testing::make_audio;
using library::testing::TempDir;
using library::testing::write_file;
using testing::data_url;
using testing::embed_picture;
using testing::solid_image;

// The settings name no server user, so a lookup that reaches the server step
// stops there, before anything is sent.
constexpr const char* kServerStep = "Tessan backend username is required";

// Each test runs get_cover_art on its own database, with the music kept in a separate folder so
// that its files lie outside the application's. In server mode the kServerStep error is the sign
// that the cache and the offline copy gave no answer.
class CoverCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::init_database(db_path(), secrets_)); }

  fs::path db_path() const { return app_.path() / "library.sqlite"; }
  // The folder that file rows must point into; the expected row paths are built from it.
  fs::path covers() const { return app_.path() / "asset-cache" / "covers"; }

  // Runs the real scan, so audio files and tags must be on disk before the call. An ASSERT here
  // leaves just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void add_to_library(const fs::path& folder) {
    ASSERT_TRUE(library::apply_folder_scan(db_path(), folder.string(), library::scan_folder(folder.string())));
  }

  // Loads the saved settings and changes the source and address alone, so the user name stays
  // unset and lookups stop at kServerStep. Passing nullopt clears the address while keeping server
  // mode.
  void use_server(std::optional<std::string> url = "http://127.0.0.1:9") {
    AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = std::move(url);
    ASSERT_TRUE(db::save_settings(db_path(), settings, secrets_));
  }

  // Passes false for `password_now`, as covers do in the application.
  TextResult<std::optional<CoverArt>> ask(const std::string& path) {
    return get_cover_art(db_path(), testing::catalog_choice(db_path(), secrets_, false), path);
  }

  void expect_cover(const std::string& path, const CoverArt& expected) {
    const auto answer = ask(path);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, expected);
  }
  // Null is a successful answer holding no cover, which is different from an error; the ASSERT
  // keeps the two apart.
  void expect_null(const std::string& path) {
    const auto answer = ask(path);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(*answer);
  }
  void expect_error(const std::string& path, const std::string& text) {
    const auto answer = ask(path);
    ASSERT_FALSE(answer) << "answered " << (*answer ? (*answer)->source : "null");
    EXPECT_EQ(answer.error(), text);
  }

  // Asks the cache directly, past get_cover_art. An empty result means no row, while a remembered
  // absence is a row whose source is "missing".
  std::optional<db::CachedCoverArt> row(const std::string& reference) {
    return MUST(db::get_cover_art_cache(db_path(), reference));
  }
  // Moves the fetch time of all rows back in the database itself, so a test can make a row stale
  // without waiting.
  void age_cover_rows_by_31_days() {
    auto connection = MUST(db::open_database(db_path()));
    (void)MUST(connection.execute("UPDATE cover_art_cache SET fetched_at = datetime('now', '-31 days')"));
  }

  TempDir app_;
  TempDir music_;
  secret::MemorySecretStore secrets_;
};

// Each track has its own folder because a sidecar belongs to a folder: one cover.png beside all
// three would hide the embedded and the missing case.
TEST_F(CoverCommand, ALibraryTrackGetsItsSidecarOrEmbeddedCover) {
  const fs::path with_sidecar = make_audio(Format::flac, music_ / "A" / "01 One.flac");
  write_file(music_ / "A" / "cover.png", solid_image("red", "png"));
  const fs::path embedded = make_audio(Format::mp3, music_ / "B" / "01 Two.mp3");
  embed_picture(embedded, solid_image("green", "jpg"), "image/jpeg");
  const fs::path without = make_audio(Format::ogg, music_ / "C" / "01 Three.ogg");
  ASSERT_NO_FATAL_FAILURE(add_to_library(music_.path()));

  expect_cover(with_sidecar, {data_url("image/png", solid_image("red", "png")), "sidecar"});
  expect_cover(embedded, {data_url("image/jpeg", solid_image("green", "jpg")), "embedded"});
  expect_null(without);
  // Local covers are read afresh every time, never cached.
  EXPECT_FALSE(row(with_sidecar.string()));
}

// Every path here must give null, not an error, whether the file exists or not. Paths are matched
// as the scan stored them, so "A/./01 One.mp3" is unknown although it leads to a library track.
TEST_F(CoverCommand, AnyOtherPathAnswersNullWithoutReadingIt) {
  const fs::path track = make_audio(Format::mp3, music_ / "A" / "01 One.mp3");
  write_file(music_ / "A" / "cover.jpg", solid_image("red", "jpg"));
  ASSERT_NO_FATAL_FAILURE(add_to_library(music_.path()));
  TempDir outside;
  const fs::path stranger = make_audio(Format::mp3, outside / "01 Stranger.mp3");
  // With a picture inside, this file would yield a cover if it were opened, so null shows it was
  // turned away.
  embed_picture(stranger, solid_image("green", "png"), "image/png");

  const std::string cases[] = {
      stranger.string(),                             // an audio file outside the library
      (music_ / "A" / "cover.jpg").string(),         // the picture itself
      (music_ / "A" / "." / "01 One.mp3").string(),  // a library track under another spelling
      (music_ / "A" / "02 Missing.mp3").string(),
      "/etc/passwd",
      "01 One.mp3",
      "",
      "tessan-track:42",  // no server in local-folder mode
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    expect_null(path);
  }
  // The stored spelling still finds its cover, so the nulls above do not come from an empty
  // library.
  expect_cover(track, {data_url("image/jpeg", solid_image("red", "jpg")), "sidecar"});
}

// Caching nullopt writes a "missing" row. While fresh it ends the lookup with null; at 31 days the
// same reference goes on to the server step.
TEST_F(CoverCommand, AFreshMissingRowAnswersNullAndAStaleOneIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  ASSERT_TRUE(server::cache_backend_cover_art(db_path(), "tessan-track:1", std::nullopt));
  expect_null("tessan-track:1");
  age_cover_rows_by_31_days();
  expect_error("tessan-track:1", kServerStep);
}

// The picture is stored as a file named after the reference, with its extension taken from the
// type, and the row holds the path in place of a data URL. The answer is put together again from
// both.
TEST_F(CoverCommand, AFileRowIsAnsweredFromTheCoversFolderWithTheRowsSource) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const std::string png = solid_image("red", "png");
  ASSERT_TRUE(
      server::cache_backend_cover_art(db_path(), "tessan-track:1", CoverArt{data_url("image/png", png), "backend"}));
  const std::optional<db::CachedCoverArt> stored = row("tessan-track:1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored,
            (db::CachedCoverArt{std::nullopt, (covers() / (media::asset_file_stem("tessan-track:1") + ".png")).string(),
                                "image/png", "backend"}));
  expect_cover("tessan-track:1", {data_url("image/png", png), "backend"});

  // A row whose file is gone counts as no row.
  fs::remove(*stored->file_path);
  expect_error("tessan-track:1", kServerStep);
}

// Each file exists and holds a real picture, so the error can come only from where it lies. The
// second path begins with the covers folder but leaves it through "..", so comparing the start of
// the path is not enough.
TEST_F(CoverCommand, ARowNamingAFileOutsideTheCoversFolderIsNotFollowed) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const std::string png = solid_image("red", "png");
  const fs::path cases[] = {
      app_.path() / "secret.png",
      covers() / ".." / "artists" / "someone.png",
      music_ / "cover.png",
  };
  for (const fs::path& file : cases) {
    SCOPED_TRACE(file);
    write_file(file, png);
    ASSERT_TRUE(db::cache_cover_art(db_path(), "tessan-track:7", CoverArt{"", "backend"}, file, "image/png"));
    expect_error("tessan-track:7", kServerStep);
  }
}

// An inline row holds the data URL itself and no file path. The first lookup answers it and
// rewrites the row to name a file; the second must give the same bytes and keep the source
// "embedded", now from that file.
TEST_F(CoverCommand, AnInlineRowIsAnsweredAndMovedIntoAFile) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const std::string url = data_url("image/png", solid_image("blue", "png"));
  ASSERT_TRUE(db::cache_cover_art(db_path(), "tessan-track:2", CoverArt{url, "embedded"}, std::nullopt, std::nullopt));
  expect_cover("tessan-track:2", {url, "embedded"});
  const std::optional<db::CachedCoverArt> moved = row("tessan-track:2");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->data_url);
  ASSERT_TRUE(moved->file_path);
  EXPECT_EQ(fs::path(*moved->file_path).extension(), ".png");
  EXPECT_EQ(moved->source, "embedded");
  expect_cover("tessan-track:2", {url, "embedded"});
}

// Such a row counts as no row, so the lookup goes on to the server step. The cases are a picture
// type that is not accepted, real PNG bytes with no type, a text type without base64, and a plain
// web address.
TEST_F(CoverCommand, AnInlineRowThatIsNoAllowedPictureIsNotHandedOn) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const std::string cases[] = {
      data_url("image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
      data_url("", solid_image("red", "png")),
      "data:text/html,<script>alert(1)</script>",
      "https://example.com/cover.jpg",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(db::cache_cover_art(db_path(), "tessan-track:3", CoverArt{url, "backend"}, std::nullopt, std::nullopt));
    expect_error("tessan-track:3", kServerStep);
  }
}

// The server and user use_server() saves.
const BackendAccount kServer{"http://127.0.0.1:9", ""};

// The copy is deleted between the two lookups, so the second answer can come only from the row the
// first one wrote.
TEST_F(CoverCommand, AnOfflineCopyGivesTheCoverAndTheAnswerIsCached) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const fs::path copy = make_audio(Format::m4a, app_.path() / "offline-cache" / "4.m4a");
  embed_picture(copy, solid_image("green", "jpg"), "image/jpeg");
  // The account must equal the saved server and user, or the copy is passed over.
  ASSERT_TRUE(db::upsert_offline_download(
      db_path(), kServer, {"tessan-track:4", copy.string(), "audio/mp4", AudioQuality::original, 1, ""}));
  const CoverArt expected{data_url("image/jpeg", solid_image("green", "jpg")), "embedded"};
  expect_cover("tessan-track:4", expected);
  fs::remove(copy);
  expect_cover("tessan-track:4", expected);
  EXPECT_EQ(row("tessan-track:4")->source, "embedded");
}

// Reaching the server would give the kServerStep error, so null proves that the copy settled the
// question. The row written keeps later lookups from opening the copy again while it is fresh.
TEST_F(CoverCommand, AnOfflineCopyWithoutAPictureRecordsAMissingRowWithoutAskingTheServer) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const fs::path copy = make_audio(Format::flac, app_.path() / "offline-cache" / "5.flac");
  ASSERT_TRUE(db::upsert_offline_download(
      db_path(), kServer, {"tessan-track:5", copy.string(), "audio/flac", AudioQuality::original, 1, ""}));
  expect_null("tessan-track:5");
  EXPECT_EQ(row("tessan-track:5"), (db::CachedCoverArt{std::nullopt, std::nullopt, std::nullopt, "missing"}));
}

// The ids are equal and the copy has a picture, but the accounts differ in the port, 10 against 9.
// Ids mean something only together with their server.
TEST_F(CoverCommand, AnotherServersCopyOfTheSameIdIsNotUsed) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const fs::path copy = make_audio(Format::m4a, app_.path() / "offline-cache" / "7.m4a");
  embed_picture(copy, solid_image("green", "jpg"), "image/jpeg");
  ASSERT_TRUE(
      db::upsert_offline_download(db_path(), BackendAccount{"http://127.0.0.1:10", ""},
                                  {"tessan-track:7", copy.string(), "audio/mp4", AudioQuality::original, 1, ""}));
  expect_error("tessan-track:7", kServerStep);
}

// The account matches and the file has a picture, but it lies in the music folder and not in
// offline-cache, so the row is ignored.
TEST_F(CoverCommand, AnOfflineRowNamingAFileElsewhereIsNotFollowed) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  const fs::path elsewhere = make_audio(Format::mp3, music_ / "6.mp3");
  embed_picture(elsewhere, solid_image("green", "jpg"), "image/jpeg");
  ASSERT_TRUE(db::upsert_offline_download(
      db_path(), kServer, {"tessan-track:6", elsewhere.string(), "audio/mpeg", AudioQuality::original, 1, ""}));
  expect_error("tessan-track:6", kServerStep);
  EXPECT_FALSE(row("tessan-track:6"));  // a failed fetch caches nothing
}

// A blank id is refused before the missing user name is noticed, as the error text shows. With the
// address cleared, a good reference fails on the address, again ahead of the user name.
TEST_F(CoverCommand, ServerStepsCheckTheAddressAndTheReferenceFirst) {
  ASSERT_NO_FATAL_FAILURE(use_server());
  expect_error("tessan-track:   ", "Invalid backend track reference");
  expect_error("tessan-track:", "Invalid backend track reference");
  ASSERT_NO_FATAL_FAILURE(use_server(std::nullopt));
  expect_error("tessan-track:8", "Dusklane Audio Library backend URL is not configured");
}

}  // namespace
}  // namespace dusklane::info
