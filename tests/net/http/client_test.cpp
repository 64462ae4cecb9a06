// The libcurl client against the fake library server and raw loopback
// peers: what goes out, what comes back, redirects, the body cap, and each
// client kind's time-outs (scaled down a hundredfold).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes/server/fake_library_server.hpp"
#include "http_test_support.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/client.hpp"

namespace dusklane::net::http {
namespace {

using namespace std::chrono_literals;
using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::Knob;
using fakes::Reply;
using testing_support::make_scaled_client;
using testing_support::scaled;
using testing_support::Stopwatch;

std::string error_of(const Status& status) { return status ? "" : status.error().full_text(); }

template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "" : result.error().full_text();
}

class ClientTest : public testing::Test {
 protected:
  FakeLibraryServer server;

  Request get(const std::string& path) const {
    return {Method::get, server.origin() + path, {{"Authorization", server.authorization()}}, {}};
  }
};

TEST(ClientKinds, CarryTheirBoundsAndPolicies) {
  struct Expected {
    ClientKind kind;
    std::optional<std::chrono::milliseconds> total;
    std::optional<std::chrono::milliseconds> read;
    long redirects;
    std::size_t cap;
  };
  for (const Expected& e : {Expected{ClientKind::standard, 30s, {}, 0, kAnswerBodyCap},
                            Expected{ClientKind::status_probe, 12s, {}, 0, kAnswerBodyCap},
                            Expected{ClientKind::library_load, 90s, {}, 0, kLibraryBodyCap},
                            Expected{ClientKind::download, {}, 30s, 0, kAnswerBodyCap},
                            Expected{ClientKind::external_asset, 30s, {}, 5, kAnswerBodyCap}}) {
    const ClientOptions options = client_options(e.kind);
    SCOPED_TRACE(static_cast<int>(e.kind));
    EXPECT_EQ(options.user_agent, "TessanDesktop/0.1");
    EXPECT_EQ(options.connect_timeout, 3s);
    EXPECT_EQ(options.total_timeout, e.total);
    EXPECT_EQ(options.read_timeout, e.read);
    EXPECT_EQ(options.max_redirects, e.redirects);
    EXPECT_EQ(options.max_body_bytes, e.cap);
    EXPECT_FALSE(options.ca_file);
    EXPECT_TRUE(make_client(e.kind));
  }
}

TEST_F(ClientTest, SendsTheMethodHeadersAndBodyAsGiven) {
  struct Case {
    Method method;
    std::optional<std::string> body;
  };
  const Client client = make_scaled_client(ClientKind::standard);
  for (const Case& c :
       {Case{Method::get, {}}, Case{Method::post, R"({"a":1})"}, Case{Method::post, ""}, Case{Method::put, R"([1,2])"},
        Case{Method::patch, R"({"name":"x"})"}, Case{Method::delete_, {}}}) {
    SCOPED_TRACE(std::string(method_name(c.method)));
    server.on(std::string(method_name(c.method)), "/echo", Reply::empty(204));
    Request request = get("/echo?x=1");
    request.method = c.method;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = c.body;
    auto response = client.send(request);
    ASSERT_TRUE(response) << error_of(response);
    EXPECT_EQ(response->status(), 204);

    const fakes::RecordedRequest seen = server.requests().back();
    EXPECT_EQ(seen.method, method_name(c.method));
    EXPECT_EQ(seen.target, "/echo?x=1");
    EXPECT_EQ(seen.body, c.body.value_or(""));
    EXPECT_EQ(seen.header("User-Agent"), "TessanDesktop/0.1");
    EXPECT_EQ(seen.header("Authorization"), server.authorization());
    EXPECT_FALSE(seen.has_header("Expect"));
    EXPECT_FALSE(seen.has_header("Accept"));
    EXPECT_FALSE(seen.has_header("Accept-Encoding"));
  }
}

TEST_F(ClientTest, HandsBackTheHeadAndReadsTheBody) {
  server.set_knob("/api/tessan/status", Knob::error(429, "slow down", {}, "30"));
  const Client client = make_scaled_client(ClientKind::standard);
  auto response = client.send(get("/api/tessan/status"));
  ASSERT_TRUE(response) << error_of(response);
  EXPECT_EQ(response->status(), 429);
  EXPECT_EQ(response->header("retry-after"), "30");
  EXPECT_EQ(response->header("content-type"), "application/json");
  EXPECT_EQ(response->header("X-Missing"), std::nullopt);
  const std::string expected_body = R"({"error":"slow down"})";
  EXPECT_EQ(response->content_length(), expected_body.size());
  auto body = std::move(*response).read_body();
  ASSERT_TRUE(body) << error_of(body);
  EXPECT_EQ(*body, expected_body);
}

TEST_F(ClientTest, RefusesRequestHeadersThatWouldSplitTheHead) {
  const Client client = make_scaled_client(ClientKind::standard);
  Request request = get("/api/tessan/status");
  request.headers.push_back({"X-Injected", "a\r\nX-Other: b"});
  EXPECT_EQ(error_of(client.send(request)), "error sending request for url (" + server.origin() +
                                                "/api/tessan/status): invalid value of request header X-Injected");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientTest, ServerClientsHandBackARedirectUnfollowed) {
  server.set_knob("/api/tessan/status", Knob::redirect(server.origin() + "/elsewhere"));
  for (ClientKind kind :
       {ClientKind::standard, ClientKind::status_probe, ClientKind::library_load, ClientKind::download}) {
    auto response = make_scaled_client(kind).send(get("/api/tessan/status"));
    ASSERT_TRUE(response) << error_of(response);
    EXPECT_EQ(response->status(), 302);
    EXPECT_EQ(response->header("Location"), server.origin() + "/elsewhere");
  }
  for (const auto& request : server.requests()) EXPECT_EQ(request.path, "/api/tessan/status");
}

TEST_F(ClientTest, ExternalAssetClientFollowsUpToFiveRedirectsOverHttpOnly) {
  server.on("GET", "/image", Reply{200, "PNG", "image/png"});
  for (int hop = 1; hop <= 5; ++hop) {
    server.set_knob("/hop" + std::to_string(hop),
                    Knob::redirect(hop == 5 ? "/image" : "/hop" + std::to_string(hop + 1)));
  }
  const Client client = make_scaled_client(ClientKind::external_asset);
  auto response = client.send(get("/hop1"));
  ASSERT_TRUE(response) << error_of(response);
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(*std::move(*response).read_body(), "PNG");

  // One hop more than allowed.
  server.set_knob("/hop0", Knob::redirect("/hop1"));
  EXPECT_EQ(error_of(client.send(get("/hop0"))),
            "error sending request for url (" + server.origin() + "/hop0): too many redirects");

  server.set_knob("/to-ftp", Knob::redirect("ftp://127.0.0.1/file"));
  server.set_knob("/to-file", Knob::redirect("file:///etc/passwd"));
  for (const char* path : {"/to-ftp", "/to-file"}) {
    EXPECT_EQ(error_of(client.send(get(path))),
              "error sending request for url (" + server.origin() + path + "): URL scheme is not allowed");
  }
}

TEST(Client, RefusesSchemesOtherThanHttpAndHttps) {
  const Client client = make_scaled_client(ClientKind::standard);
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
    EXPECT_EQ(error_of(client.send({Method::get, url, {}, {}})),
              std::string("error sending request for url (") + url + "): URL scheme is not allowed");
  }
}

TEST_F(ClientTest, BodyBeyondTheCapIsAFailure) {
  ClientOptions options = scaled(ClientKind::standard);
  options.max_body_bytes = 1000;
  const Client client = *Client::create(options);
  server.on("GET", "/fits", Reply{200, std::string(1000, 'a'), "text/plain"});
  server.on("GET", "/too-big", Reply{200, std::string(1001, 'a'), "text/plain"});

  auto fits = client.send(get("/fits"));
  ASSERT_TRUE(fits);
  EXPECT_EQ(std::move(*fits).read_body()->size(), 1000u);

  auto too_big = client.send(get("/too-big"));
  ASSERT_TRUE(too_big) << error_of(too_big);
  auto body = std::move(*too_big).read_body();
  ASSERT_FALSE(body);
  EXPECT_EQ(error_text(body.error()), "error reading response body: the body exceeds the limit of 1000 bytes");
  EXPECT_EQ(body.error().cause(), ErrorCause::too_large);
}

TEST_F(ClientTest, OnlyTheLibraryLoadTakesALargeLibrary) {
  // About the size of a 50,000-track library answer.
  const std::string library(30u << 20, 'x');
  server.on("GET", "/api/tessan/desktop/bootstrap", Reply{200, library, "application/json"});

  // Unscaled: moving 30 MB through a debug build can take longer than a scaled bound.
  auto large = Client::create(client_options(ClientKind::library_load))->send(get("/api/tessan/desktop/bootstrap"));
  ASSERT_TRUE(large) << error_of(large);
  auto body = std::move(*large).read_body();
  ASSERT_TRUE(body) << error_of(body);
  EXPECT_EQ(body->size(), library.size());

  auto ordinary = Client::create(client_options(ClientKind::standard))->send(get("/api/tessan/desktop/bootstrap"));
  ASSERT_TRUE(ordinary) << error_of(ordinary);
  EXPECT_EQ(error_of(std::move(*ordinary).read_body()),
            "error reading response body: the body exceeds the limit of " + std::to_string(kAnswerBodyCap) + " bytes");
}

TEST_F(ClientTest, ABodyCutMidwayIsAnEarlyEnd) {
  server.set_knob("/api/tessan/status", Knob::broken(Delivery::cut_midway));
  auto response = make_scaled_client(ClientKind::standard).send(get("/api/tessan/status"));
  ASSERT_TRUE(response) << error_of(response);
  EXPECT_EQ(error_of(std::move(*response).read_body()),
            "error reading response body: unexpected eof: the connection closed before the end of the body");
}

TEST_F(ClientTest, StreamsTheBodyToASinkThatMayStopIt) {
  const std::string audio(4u << 20, 'a');
  server.on("GET", "/api/stream/t1", Reply{200, audio, "audio/flac"});
  const Client client = make_scaled_client(ClientKind::download);

  std::string received;
  int pieces = 0;
  auto response = client.send(get("/api/stream/t1"));
  ASSERT_TRUE(response);
  const Status all = std::move(*response).read_body_to([&](std::string_view piece) -> Status {
    received += piece;
    ++pieces;
    return {};
  });
  EXPECT_TRUE(all) << error_of(all);
  EXPECT_EQ(received, audio);
  EXPECT_GT(pieces, 1);

  auto again = client.send(get("/api/stream/t1"));
  ASSERT_TRUE(again);
  const Status stopped = std::move(*again).read_body_to([](std::string_view) -> Status { return fail("disk full"); });
  EXPECT_EQ(error_of(stopped), "disk full");
}

// --- Time-outs ------------------------------------------------------------------------

struct KindBound {
  ClientKind kind;
  std::chrono::milliseconds bound;  // the scaled bound that ends a silent server
};

// curl counts whole milliseconds from its own start, a moment after ours.
std::chrono::milliseconds less_rounding(std::chrono::milliseconds bound) { return bound - 5ms; }

const KindBound kKindBounds[] = {{ClientKind::standard, 300ms},
                                 {ClientKind::status_probe, 120ms},
                                 {ClientKind::library_load, 900ms},
                                 {ClientKind::download, 300ms},
                                 {ClientKind::external_asset, 300ms}};

TEST_F(ClientTest, ASilentServerEndsEachKindAtItsOwnBound) {
  server.set_knob("/api/tessan/status", Knob::broken(Delivery::stall));
  for (const KindBound& k : kKindBounds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    const Client client = make_scaled_client(k.kind);
    const Stopwatch clock;
    EXPECT_EQ(error_of(client.send(get("/api/tessan/status"))),
              "error sending request for url (" + server.origin() + "/api/tessan/status): operation timed out");
    // The stall lasts a minute, so the failure can only be the client's own bound.
    EXPECT_GE(clock.elapsed(), less_rounding(k.bound));
  }
}

TEST_F(ClientTest, ABodyThatStopsComingEndsAtTheTotalOrReadBound) {
  server.set_knob("/api/tessan/status", Knob::broken(Delivery::stall_after_head));
  for (const KindBound& k : kKindBounds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    const Client client = make_scaled_client(k.kind);
    const Stopwatch clock;
    auto response = client.send(get("/api/tessan/status"));
    ASSERT_TRUE(response) << error_of(response);
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(error_of(std::move(*response).read_body()), "error reading response body: operation timed out");
    EXPECT_GE(clock.elapsed(), less_rounding(k.bound));
  }
}

TEST_F(ClientTest, ADownloadGoesOnWhileBytesKeepArriving) {
  // 32 pieces 150 ms apart: longer in all than the scaled total bound of the
  // standard client, each wait shorter than the download's read bound.
  server.on("GET", "/api/stream/t1", Reply{200, std::string(128, 'a'), "audio/flac"});
  server.set_knob("/api/stream/t1", Knob::trickled(4, 150ms));

  auto download = make_scaled_client(ClientKind::download).send(get("/api/stream/t1"));
  ASSERT_TRUE(download) << error_of(download);
  auto body = std::move(*download).read_body();
  EXPECT_TRUE(body) << error_of(body);

  auto standard = make_scaled_client(ClientKind::standard).send(get("/api/stream/t1"));
  ASSERT_TRUE(standard) << error_of(standard);
  EXPECT_EQ(error_of(std::move(*standard).read_body()), "error reading response body: operation timed out");
}

TEST_F(ClientTest, ADelayShorterThanTheBoundIsWaitedFor) {
  server.set_knob("/api/tessan/status", Knob::delayed(100ms));
  auto response = make_scaled_client(ClientKind::standard).send(get("/api/tessan/status"));
  ASSERT_TRUE(response) << error_of(response);
  EXPECT_EQ(*std::move(*response).read_body(), FakeLibraryServer::default_status_json());
}

TEST(ClientTimeouts, AConnectionNeverSetUpEndsAtTheConnectBound) {
  const testing_support::UnansweredListener listener;
  ClientOptions options = scaled(ClientKind::standard);  // 30 ms to connect
  options.total_timeout = 20s;
  const Client client = *Client::create(options);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/api/tessan/status";
  const Stopwatch clock;
  EXPECT_EQ(error_of(client.send({Method::get, url, {}, {}})),
            "error sending request for url (" + url + "): operation timed out");
  EXPECT_GE(clock.elapsed(), less_rounding(options.connect_timeout));
  EXPECT_LT(clock.elapsed(), *options.total_timeout);
}

TEST_F(ClientTest, SendingAndAnsweringEachEndAtTheirOwnBound) {
  server.on("POST", "/api/import", Reply::json(200, "{}"));
  server.set_knob("/api/import", Knob::delayed(400ms));
  const auto post_with = [&](std::chrono::milliseconds send, std::chrono::milliseconds answer) {
    ClientOptions options = scaled(ClientKind::standard);
    options.total_timeout.reset();
    options.send_timeout = send;
    options.answer_timeout = answer;
    const Client client = *Client::create(options);
    return client.send({Method::post,
                        server.origin() + "/api/import",
                        {{"Authorization", server.authorization()}},
                        std::string(1024, 'x')});
  };
  // The server's work is the answer's time, not the sending's.
  auto answered = post_with(100ms, 5s);
  ASSERT_TRUE(answered) << error_of(answered);
  EXPECT_EQ(answered->status(), 200);
  EXPECT_EQ(error_of(post_with(5s, 150ms)),
            "error sending request for url (" + server.origin() + "/api/import): operation timed out");

  // A peer that takes the connection but never reads: the body cannot all go out.
  int port = 0;
  const int listener = testing_support::bound_loopback_socket(8, port);
  ClientOptions options = scaled(ClientKind::standard);
  options.total_timeout.reset();
  options.send_timeout = 300ms;
  options.answer_timeout = 60s;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/import";
  EXPECT_EQ(error_of(Client::create(options)->send({Method::post, url, {}, std::string(64 << 20, 'x')})),
            "error sending request for url (" + url + "): operation timed out");
  ::close(listener);
}

// --- Transport failures ----------------------------------------------------------------

TEST(ClientFailures, NamesRefusedAndResetConnections) {
  const Client client = make_scaled_client(ClientKind::standard);
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/x";
  EXPECT_EQ(error_of(client.send({Method::get, refused, {}, {}})),
            "error sending request for url (" + refused + "): connection refused");

  const testing_support::ResettingListener resetting;
  const std::string reset = "http://127.0.0.1:" + std::to_string(resetting.port()) + "/x";
  EXPECT_EQ(error_of(client.send({Method::get, reset, {}, {}})),
            "error sending request for url (" + reset + "): connection reset by peer");
}

TEST(ClientFailures, QuotesAnAddressWithoutItsPassword) {
  const Client client = make_scaled_client(ClientKind::standard);
  const std::string port = std::to_string(testing_support::closed_port());
  const auto sent = client.send({Method::get, "http://listener:hunter2@127.0.0.1:" + port + "/x", {}, {}});
  EXPECT_EQ(error_of(sent), "error sending request for url (http://127.0.0.1:" + port + "/x): connection refused");
}

class TlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path dir = std::filesystem::current_path() / "tls";
    std::filesystem::create_directories(dir);
    files_ = {(dir / "cert.pem").string(), (dir / "key.pem").string()};
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        files_.private_key + "' -out '" + files_.certificate + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static fakes::TlsFiles files_;
};
fakes::TlsFiles TlsTest::files_;

TEST_F(TlsTest, VerifiesTheServerCertificate) {
  FakeLibraryServer server(FakeLibraryServer::Options{.tls = files_});
  const Request request{
      Method::get, server.origin() + "/api/tessan/status", {{"Authorization", server.authorization()}}, {}};

  // Unscaled: the handshake counts towards the connect bound.
  const std::string refused = error_of(Client::create(client_options(ClientKind::standard))->send(request));
  EXPECT_TRUE(refused.starts_with("error sending request for url (" + server.origin() +
                                  "/api/tessan/status): TLS handshake failed: SSL certificate problem"))
      << refused;

  ClientOptions trusting = client_options(ClientKind::standard);
  trusting.ca_file = files_.certificate;
  auto response = Client::create(trusting)->send(request);
  ASSERT_TRUE(response) << error_of(response);
  EXPECT_EQ(response->status(), 200);
}

}  // namespace
}  // namespace dusklane::net::http
