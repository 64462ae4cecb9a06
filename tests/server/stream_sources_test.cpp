// What the player is handed for server tracks: stream addresses, downloaded
// copies first, and the credential binding it may stream with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/offline.hpp"
#include "db/schema.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/stream_sources.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kNotConfigured = "Dusklane Audio Library backend URL is not configured";
constexpr const char* kInvalidReference = "Invalid backend track reference";

AppSettings server_settings(std::string address = "http://127.0.0.1:4533") {
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = std::move(address);
  settings.tessan_backend_username = "listener";
  settings.tessan_backend_password = "correct horse";
  return settings;
}

std::string outcome(const Result<std::string>& result) {
  return result ? *result : "error: " + result.error().outermost();
}

TEST(StreamAddress, EncodesTheIdAsOneSegmentAtTheAskedQuality) {
  const struct {
    std::string address;
    std::string reference;
    AudioQuality quality;
    std::string expected;
  } cases[] = {
      {"http://127.0.0.1:4533", "tessan-track:ab c/1", AudioQuality::original,
       "http://127.0.0.1:4533/api/stream/ab%20c%2F1?quality=original"},
      {"http://127.0.0.1:4533", "tessan-track: 42", AudioQuality::streaming,
       "http://127.0.0.1:4533/api/stream/%2042?quality=streaming"},
      {"http://127.0.0.1:4533/", "tessan-track:7", AudioQuality::streaming,
       "http://127.0.0.1:4533/api/stream/7?quality=streaming"},
      {"http://127.0.0.1:4533", "tessan-track:", AudioQuality::original, std::string("error: ") + kInvalidReference},
      {"http://127.0.0.1:4533", "tessan-track:   ", AudioQuality::original, std::string("error: ") + kInvalidReference},
      {"http://127.0.0.1:4533", "TESSAN-TRACK:42", AudioQuality::original, std::string("error: ") + kInvalidReference},
      {"http://127.0.0.1:4533", "/music/a.flac", AudioQuality::original, std::string("error: ") + kInvalidReference},
      {"ftp://nas", "tessan-track:7", AudioQuality::original, std::string("error: ") + kNotConfigured},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(backend_track_stream_url(server_settings(c.address), c.reference, c.quality)), c.expected)
        << c.address << " " << c.reference;
  }
  AppSettings local = server_settings();
  local.library_source = LibrarySource::local_folders;
  EXPECT_EQ(outcome(backend_track_stream_url(local, "tessan-track:7", AudioQuality::original)),
            std::string("error: ") + kNotConfigured);
}

class PlaybackSources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-sources-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ASSERT_TRUE(db::init_database(db_path(), secrets_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path db_path() const { return dir_ / "library.sqlite"; }

  // A copy of the track made while `settings` were saved.
  std::string downloaded(const AppSettings& settings, const std::string& reference, const std::string& name) {
    std::filesystem::create_directories(dir_ / "offline-cache");
    const std::string file = (dir_ / "offline-cache" / name).string();
    std::ofstream(file) << "audio";
    db::OfflineDownloadEntry entry;
    entry.track_path = reference;
    entry.local_path = file;
    entry.downloaded_at = "2024-05-01T12:00:00Z";
    EXPECT_TRUE(db::upsert_offline_download(db_path(), backend_account(settings).value(), entry));
    return file;
  }

  std::filesystem::path dir_;
  secret::MemorySecretStore secrets_;
};

TEST_F(PlaybackSources, ADownloadedCopyWinsWhileItsFileIsThere) {
  const AppSettings settings = server_settings();
  const std::string copy = downloaded(settings, "tessan-track:2", "two.mp3");
  const std::vector<std::string> references{"tessan-track:1", "tessan-track:2", "tessan-track:3"};

  auto sources = backend_stream_urls(settings, db_path(), references);
  ASSERT_TRUE(sources) << sources.error().full_text();
  EXPECT_EQ(*sources, (std::vector<std::string>{"http://127.0.0.1:4533/api/stream/1?quality=streaming", copy,
                                                "http://127.0.0.1:4533/api/stream/3?quality=streaming"}));

  // Deleted after the listing: the stream again, no error, still one source each.
  std::filesystem::remove(copy);
  sources = backend_stream_urls(settings, db_path(), references);
  ASSERT_TRUE(sources);
  EXPECT_EQ((*sources)[1], "http://127.0.0.1:4533/api/stream/2?quality=streaming");
}

TEST_F(PlaybackSources, OnlyCopiesOfTheSameServerAndUserStandInForTheStream) {
  const AppSettings settings = server_settings();
  const std::string copy = downloaded(settings, "tessan-track:2", "two.mp3");
  AppSettings other_user = settings;
  other_user.tessan_backend_username = "someone else";
  AppSettings same_account = settings;
  same_account.tessan_backend_url = " http://127.0.0.1:4533/ ";
  same_account.tessan_backend_username = " listener ";
  const struct {
    const char* what;
    AppSettings settings;
    std::string expected;
  } cases[] = {
      {"the server and user that made it", same_account, copy},
      {"another server", server_settings("http://127.0.0.1:4534"),
       "http://127.0.0.1:4534/api/stream/2?quality=streaming"},
      {"another user of the same server", other_user, "http://127.0.0.1:4533/api/stream/2?quality=streaming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sources = backend_stream_urls(c.settings, db_path(), {"tessan-track:2"});
    ASSERT_TRUE(sources) << sources.error().full_text();
    EXPECT_EQ(*sources, std::vector<std::string>{c.expected});
  }
  EXPECT_TRUE(std::filesystem::exists(copy)) << "another server's copy is left alone";
}

TEST_F(PlaybackSources, OneEntryThatCannotStreamFailsTheWholeList) {
  const auto sources = backend_stream_urls(server_settings(), db_path(), {"tessan-track:1", "/music/local.flac"});
  ASSERT_FALSE(sources);
  EXPECT_EQ(sources.error().outermost(), kInvalidReference);
}

TEST(PlayerAccess, BindsTheExactOriginAndTheBasicValue) {
  auto access = player_backend_access(server_settings("  http://127.0.0.1:4533/  "), true);
  ASSERT_TRUE(access) << access.error().full_text();
  ASSERT_TRUE(*access);
  EXPECT_EQ((*access)->origin, "http://127.0.0.1:4533");
  EXPECT_EQ((*access)->authorization, "Basic bGlzdGVuZXI6Y29ycmVjdCBob3JzZQ==");

  // Nothing streams, or local folders: no binding, even with credentials.
  EXPECT_FALSE(*player_backend_access(server_settings(), false));
  AppSettings local = server_settings();
  local.library_source = LibrarySource::local_folders;
  EXPECT_FALSE(*player_backend_access(local, true));
}

TEST(PlayerAccess, SaysWhyNoBindingCanBeMade) {
  const struct {
    const char* what;
    std::optional<std::string> address;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string message;
  } cases[] = {
      {"no address", std::nullopt, "listener", "pw", kNotConfigured},
      {"blank address", "   ", "listener", "pw", kNotConfigured},
      {"user with colon", "http://127.0.0.1:4533", "a:b", "pw", ""},
      {"blank password", "http://127.0.0.1:4533", "listener", "  ", ""},
  };
  for (const auto& c : cases) {
    AppSettings settings = server_settings();
    settings.tessan_backend_url = c.address;
    settings.tessan_backend_username = c.user;
    settings.tessan_backend_password = c.password;
    const auto access = player_backend_access(settings, true);
    ASSERT_FALSE(access) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(access.error().outermost(), c.message) << c.what;
    }
    // Start-up goes on without a binding.
    EXPECT_FALSE(startup_player_access(settings)) << c.what;
  }
  EXPECT_TRUE(startup_player_access(server_settings()));
}

}  // namespace
}  // namespace dusklane::server
