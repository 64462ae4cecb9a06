#pragma once

// Shared pieces of the offline-copy tests: a store in server mode against the
// fake library server with real audio to download, a recorder of progress
// events, and a raw loopback peer for answers the fake server cannot stage.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/offline.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "json/json.hpp"
#include "net/http/http_test_support.hpp"
#include "server/offline_files.hpp"
#include "server/offline_progress.hpp"
#include "server/server_test_support.hpp"

namespace dusklane::server::testing {

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every progress event a run sent, decoded.
class ProgressLog {
 public:
  EventSink sink() {
    return [this](std::string_view event, std::string payload) {
      EXPECT_EQ(event, kOfflineProgressEvent);
      auto progress = json::from_json_text<OfflineDownloadProgress>(payload);
      ASSERT_TRUE(progress) << payload;
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(*progress));
    };
  }
  std::vector<OfflineDownloadProgress> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OfflineDownloadProgress> events_;
};

// A store in server mode and a fake server with a small generated library
// whose stream route answers with real MP3 files.
class OfflineFixture : public ::testing::Test {
 protected:
  OfflineFixture() { store.save(settings); }

  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-offline-audio-XXXXXX").string();
    audio_dir_ = new std::filesystem::path(::mkdtemp(pattern.data()));
    audio_ = new std::vector<std::filesystem::path>(fakes::generate_stream_audio(*audio_dir_, 3, 2));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*audio_dir_);
    delete audio_;
    delete audio_dir_;
  }

  std::filesystem::path folder() const { return store.dir() / "offline-cache"; }
  // The audio the fake server streams for a track of album `album`.
  static std::string audio_of_album(std::size_t album) { return file_bytes((*audio_)[album % audio_->size()]); }
  static std::string ref(std::size_t album, std::size_t track) {
    return "tessan-track:" + fakes::FakeServerLibrary::track_id(album, track);
  }
  static std::string stream_path(std::size_t album, std::size_t track) {
    return "/api/stream/" + fakes::FakeServerLibrary::track_id(album, track);
  }
  std::optional<db::OfflineDownloadEntry> row(const std::string& reference) const {
    return db::get_offline_download(store.db_path(), account(), reference).value();
  }
  BackendAccount account() const { return backend_account(settings).value(); }
  // The file name a copy of this server's track gets.
  std::string copy_name(const std::string& name) const { return offline_account_prefix(account()) + name; }
  std::size_t stream_requests() const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.path.starts_with("/api/stream/");
    return count;
  }

  static std::filesystem::path* audio_dir_;
  static std::vector<std::filesystem::path>* audio_;
  fakes::FakeLibraryServer server;
  fakes::FakeServerLibrary library{server, {.albums = 4, .tracks_per_album = 3}, *audio_};
  AppSettings settings = settings_for(server);
  TempStore store;
};
inline std::filesystem::path* OfflineFixture::audio_dir_ = nullptr;
inline std::vector<std::filesystem::path>* OfflineFixture::audio_ = nullptr;

// Answers every connection with the same raw bytes, then closes it.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::string answer)
      : answer_(std::move(answer)), listener_(net::http::testing_support::bound_loopback_socket(8, port_)) {
    thread_ = std::thread([this] {
      for (;;) {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        net::http::testing_support::read_request_head(peer);
        (void)::send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::shutdown(peer, SHUT_WR);
        char buffer[4096];
        while (::read(peer, buffer, sizeof buffer) > 0) {
        }
        ::close(peer);
      }
    });
  }
  ~ScriptedPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string answer_;
  int port_ = 0;
  int listener_;
  std::thread thread_;
};

}  // namespace dusklane::server::testing
