// The Authorization header reaches the bound origin and never follows a
// redirect to another one.

#include <httplib.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "player_fixture.hpp"

namespace dusklane::mpv {
namespace {

// A loopback server that records the Authorization header of every request.
class RecordingServer {
 public:
  // The port is bound before the thread starts, so origin() is valid once construction ends.
  // Waiting until the server runs means a request or a stop() cannot come before it listens.
  RecordingServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() makes the listening call return, which lets join() finish. The join is required, since
  // destroying a joinable std::thread ends the program.
  ~RecordingServer() {
    server_.stop();
    thread_.join();
  }

  httplib::Server& routes() { return server_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Handlers run on the server's threads while the test reads the list, hence the lock. A missing
  // header reads as an empty string, so such an entry ends in a space: "/tone.wav ".
  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back(request.path + " " + request.get_header_value("Authorization"));
  }
  // Returns a copy made under the lock, so callers can walk it while further requests arrive.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

constexpr const char* kHeader = "Basic dXNlcjpwYXNzd29yZA==";

class AuthorizationHttpTest : public PlayerTest {
 protected:
  void SetUp() override {
    std::ifstream file(tone(0), std::ios::binary);
    audio_ = std::string(std::istreambuf_iterator<char>(file), {});
    // Both servers offer the same sound, so a redirect that was followed would find something
    // playable and leave a record on the other server.
    for (auto* server : {&bound_, &other_}) {
      server->routes().Get("/tone.wav", [this, server](const httplib::Request& request, httplib::Response& response) {
        server->record(request);
        response.set_content(audio_, "audio/wav");
      });
    }
    bound_.routes().Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
      bound_.record(request);
      // The two servers differ in port alone, which is enough to make them different origins.
      response.set_redirect(other_.origin() + "/tone.wav");
    });
    ASSERT_OK(controller_.set_http_authorization_header(bound_.origin(), kHeader));
  }

  // Declared before the servers so that it is destroyed after them: their handlers read it until
  // their threads have stopped.
  std::string audio_;
  RecordingServer bound_;
  RecordingServer other_;
};

TEST_F(AuthorizationHttpTest, TheBoundOriginGetsTheHeader) {
  ASSERT_OK(controller_.play(bound_.origin() + "/tone.wav"));
  // play() can return before the request arrives, so the record is polled for.
  ASSERT_TRUE(fakes::eventually([&] { return !bound_.seen().empty(); }));
  EXPECT_EQ(bound_.seen().front(), std::string("/tone.wav ") + kHeader);
  ASSERT_TRUE(fakes::eventually([&] { return property("time-pos").is_number(); }));
}

TEST_F(AuthorizationHttpTest, ARedirectToAnotherOriginIsNotFollowed) {
  ASSERT_OK(controller_.play_queue({bound_.origin() + "/redirect"}));
  ASSERT_TRUE(fakes::eventually([&] { return !bound_.seen().empty(); }));
  EXPECT_EQ(bound_.seen().front(), std::string("/redirect ") + kHeader);
  // Whatever the player tries after the refused redirect (its demuxer may
  // open the address again on its own), the other origin never sees the
  // header.
  ASSERT_TRUE(fakes::eventually([&] {
    // The zero timeout leaves the waiting to eventually(). Either outcome ends it: the reported
    // containment or a playing track.
    return events_.wait_for("mpv-playback-event", "\"containment_confirmed\":true", std::chrono::milliseconds(0)) ||
           property("time-pos").is_number();
  }));
  // This loop also passes when the other server was not asked at all. If it was, the entry must
  // end after the space, with no header value.
  for (const auto& request : other_.seen()) EXPECT_EQ(request, "/tone.wav ");
  for (const auto& request : bound_.seen()) {
    EXPECT_TRUE(request == std::string("/redirect ") + kHeader || request == "/redirect ") << request;
  }
}

TEST_F(AuthorizationHttpTest, SourcesOfOtherOriginsAreRefusedBeforeLoading) {
  auto refused = controller_.play(other_.origin() + "/tone.wav");
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "mpv HTTP source origin `" + other_.origin() +
                                             "` does not match the bound origin `" + bound_.origin() + "`");
  // The refusal comes before a player is started, so no request can have been sent.
  EXPECT_FALSE(controller_.has_player());
  EXPECT_TRUE(other_.seen().empty());
}

TEST_F(AuthorizationHttpTest, ReplacingTheBindingEmptiesTheRunningPlayer) {
  ASSERT_OK(controller_.play_queue({bound_.origin() + "/tone.wav", bound_.origin() + "/tone.wav"}));
  // Both queue entries must survive setting an identical binding.
  ASSERT_OK(controller_.set_http_authorization_header(bound_.origin(), kHeader));  // same: nothing sent
  EXPECT_EQ(playlist_files().size(), 2u);
  // Clearing the binding empties the playlist and the player's header list and removes the
  // playlist file, so nothing loaded under the old header stays queued.
  ASSERT_OK(controller_.set_http_authorization_header(std::nullopt, std::nullopt));
  EXPECT_TRUE(playlist_files().empty());
  EXPECT_EQ(property("http-header-fields"), json::Value::Array{});
  EXPECT_FALSE(std::filesystem::exists(controller_.playlist_path()));
  EXPECT_EQ(controller_.http_authorization(), std::nullopt);
}

}  // namespace
}  // namespace dusklane::mpv
