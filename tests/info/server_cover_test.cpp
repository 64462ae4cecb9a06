// Covers of server tracks fetched from the fake library server through
// get_cover_art: what is cached for an answer, the route and its
// authorization, and the faults after which nothing is cached.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio_fixtures.hpp"
#include "catalog_choice.hpp"
#include "cover_fixtures.hpp"
#include "db/caches.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_covers.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "info/commands.hpp"
#include "media/asset_cache.hpp"
#include "media/image_data.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane::info {
namespace {
namespace fs = std::filesystem;
using fakes::Delivery;
using fakes::FakeCovers;
using fakes::FakeLibraryServer;
using fakes::Knob;
using library::testing::TempDir;
using testing::data_url;
using testing::solid_image;

// Runs get_cover_art against a fake server with a fresh database and folder for each test, then
// looks at three places: the answer, the cache row and the requests the server received. SetUp
// stores the server's address and login in the settings, and each request goes through ask, which
// builds its catalog choice anew and so works from the settings as they are then. The row and the
// covers folder show whether an answer was kept, and the request count shows whether a later
// answer came from the cache.
class ServerCover : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::init_database(db_path(), secrets_));
    // The stored settings are loaded and changed, not built from nothing, so fields this test does
    // not name keep their values. The database has to be initialized before this.
    AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = server_.origin();
    settings.tessan_backend_username = server_.options().username;
    settings.tessan_backend_password = server_.options().password;
    ASSERT_TRUE(db::save_settings(db_path(), settings, secrets_));
  }

  fs::path db_path() const { return app_.path() / "library.sqlite"; }
  // Repeats where the code under test keeps cover files, next to the database. If that place
  // moves, the check for an empty folder would pass without looking at anything.
  fs::path covers() const { return app_.path() / "asset-cache" / "covers"; }

  // The outer result tells failure from success, and the inner optional tells a cover from the
  // plain answer that there is none. The prefixed key is also the one row looks up.
  TextResult<std::optional<CoverArt>> ask(const std::string& id) {
    return get_cover_art(db_path(), testing::catalog_choice(db_path(), secrets_, false), "tessan-track:" + id);
  }
  // Empty means nothing was cached. A cover known to be absent does have a row, with the source
  // "missing".
  std::optional<db::CachedCoverArt> row(const std::string& id) {
    return MUST(db::get_cover_art_cache(db_path(), "tessan-track:" + id));
  }
  std::size_t cover_requests() const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.path.starts_with("/api/cover-art/");
    return n;
  }
  // The folder need not exist before a first cover is stored, so its absence counts as empty as
  // well.
  bool covers_folder_is_empty() const { return !fs::exists(covers()) || fs::is_empty(covers()); }

  TempDir app_;
  secret::MemorySecretStore secrets_;
  FakeLibraryServer server_;
  // Built from server_, so it must stay declared after it: members are constructed in the order of
  // their declaration.
  FakeCovers served_{server_};
};

TEST_F(ServerCover, APictureIsTypedByItsBytesKeptAsAFileAndAnsweredFromItLater) {
  // The id is one encoded path segment; the header's type is not trusted.
  const std::string png = solid_image("red", "png");
  // PNG bytes are served under a JPEG label. The id holds a space and a percent sign, which must
  // arrive as %20 and %25.
  served_.set("b c%", png, "image/jpeg");
  const CoverArt expected{data_url("image/png", png), "backend"};

  const auto answer = ask("b c%");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, expected);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/api/cover-art/b%20c%25");
  EXPECT_EQ(server_.requests()[0].header("Authorization"), server_.authorization());
  // The row holds the path of a file named after the whole key, not the bare id, with the
  // extension taken from the detected type.
  EXPECT_EQ(row("b c%"), (db::CachedCoverArt{
                             std::nullopt, (covers() / (media::asset_file_stem("tessan-track:b c%") + ".png")).string(),
                             "image/png", "backend"}));

  const auto again = ask("b c%");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, expected);
  // Still one request, so the second answer came from the stored file. Its source remains
  // "backend", as the equality with the first answer shows.
  EXPECT_EQ(cover_requests(), 1u);
}

TEST_F(ServerCover, TheRightPictureIsTakenWithOrWithoutAContentType) {
  const std::string jpeg = solid_image("blue", "jpg");
  for (const std::string type : {"", "image/JPEG; charset=binary", "image/png"}) {
    SCOPED_TRACE(type);
    // The count grows by one each round and gives the ids t0, t1 and t2, so no round is answered
    // from the row of an earlier one.
    const std::string id = "t" + std::to_string(cover_requests());
    served_.set(id, jpeg, type);
    const auto answer = ask(id);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (CoverArt{data_url("image/jpeg", jpeg), "backend"}));
    ASSERT_TRUE(row(id) && row(id)->file_path);
    EXPECT_EQ(fs::path(*row(id)->file_path).extension(), ".jpg");
  }
}

// No cover is set for this id. The first round asks the server and stores the row marked
// "missing"; the second must be answered from that row, which the count of one request proves.
TEST_F(ServerCover, NoCoverOnTheServerIsRememberedAndNotAskedAgain) {
  for (int i = 0; i < 2; ++i) {
    const auto answer = ask("none");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(*answer);
  }
  EXPECT_EQ(cover_requests(), 1u);
  EXPECT_EQ(row("none"), (db::CachedCoverArt{std::nullopt, std::nullopt, std::nullopt, "missing"}));
}

TEST_F(ServerCover, AFaultyAnswerCachesNothingAndTheNextRequestAsksAgain) {
  const std::string shown = server_.origin() + "/api/cover-art/7";
  const std::string not_a_picture = "The cover art from " + shown + " is not a picture";
  struct Case {
    const char* name;
    Knob knob;
    std::string error;  // the start of the answered error
  };
  // The errors fall into three groups: a status that is not a success, including a redirect that
  // is not followed; a body that is no picture; and a body that cannot be read whole, because it
  // is one byte over the limit or cut off. A real PNG labelled as a page is refused too, so a
  // label can rule a picture out even though the bytes decide its type.
  const Case cases[] = {
      {"server error", Knob::error(500, "boom"), "Tessan backend"},
      {"unauthorized", Knob::error(401, "no"), "Tessan backend"},
      {"redirect", Knob::redirect("https://example.com/cover.jpg"), "Tessan backend"},
      {"html page", Knob::html(200, "<html><body>Sign in</body></html>"), not_a_picture},
      {"html page typed as a picture", Knob::answer(200, "<html></html>", "image/png"), not_a_picture},
      {"svg", Knob::answer(200, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"), not_a_picture},
      {"picture typed as a page", Knob::answer(200, solid_image("red", "png"), "text/html"), not_a_picture},
      {"empty body", Knob::answer(200, "", "image/jpeg"), not_a_picture},
      {"huge body", Knob::answer(200, std::string(media::kMaxImageBytes + 1, 'x'), "image/jpeg"),
       "Unable to read cover-art bytes"},
      {"cut off", Knob::broken(Delivery::cut_midway), "Unable to read cover-art bytes"},
  };
  // A good cover lies behind the faults, so the request after the knob is cleared can succeed.
  served_.set("7", solid_image("green", "png"), "image/png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set_knob("/api/cover-art/7", c.knob);
    const auto answer = ask("7");
    ASSERT_FALSE(answer) << "answered " << (*answer ? (*answer)->source : "null");
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    // This keeps the rounds independent as well: a row left behind, even one marked "missing",
    // would answer the next case without reaching its fault.
    EXPECT_FALSE(row("7"));
    EXPECT_TRUE(covers_folder_is_empty());
  }

  server_.clear_knob("/api/cover-art/7");
  const auto answer = ask("7");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->source, "backend");
  EXPECT_TRUE(row("7"));
}

// The new address is saved after SetUp and takes effect on the next request. A failed connection
// must not be remembered as a missing cover, hence no row.
TEST_F(ServerCover, AnUnreachableServerIsNamedInTheAnswer) {
  AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
  settings.tessan_backend_url = "http://127.0.0.1:9";
  ASSERT_TRUE(db::save_settings(db_path(), settings, secrets_));
  const auto answer = ask("1");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Unable to load cover art from http://127.0.0.1:9/api/cover-art/1");
  EXPECT_FALSE(row("1"));
}

TEST_F(ServerCover, ThePasswordIsReadOnlyWhenTheServerIsAsked) {
  served_.set("1", solid_image("red", "png"), "image/png");
  served_.set("2", solid_image("red", "png"), "image/png");
  ASSERT_TRUE(ask("1"));
  // From here reading the secret store fails, so the cached cover can be answered only if the
  // password is not fetched for it. The second id needs the server and fails before a request is
  // sent, which is why the count stays at one.
  secrets_.fail_read = true;
  const auto cached = ask("1");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_TRUE(*cached);
  const auto asked = ask("2");
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error(), "Tessan backend password is required");
  EXPECT_EQ(cover_requests(), 1u);
}

}  // namespace
}  // namespace dusklane::info
