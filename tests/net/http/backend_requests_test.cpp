// The request helpers against the fake library server: each way an exchange
// can go wrong gives its one outermost text, and the credentials never leave
// the Authorization header.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakes/server/fake_library_server.hpp"
#include "http_test_support.hpp"
#include "json/record.hpp"
#include "net/http/backend_error.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/transport_error.hpp"

namespace dusklane::net::http {
namespace {

// Enough of the status answer to tell a good read from a bad one.
struct StatusAnswer {
  bool enabled = false;
  bool scanning = false;
  std::uint64_t roots_configured = 0;
  std::optional<std::uint64_t> track_count;
};

struct RatingBody {
  std::string track_id;
  std::uint32_t rating = 0;
};

}  // namespace
}  // namespace dusklane::net::http

namespace dusklane::json {

template <>
struct RecordTraits<net::http::StatusAnswer> {
  using R = net::http::StatusAnswer;
  static constexpr std::string_view name = "StatusAnswer";
  static constexpr auto members = std::tuple{required("enabled", &R::enabled), required("scanning", &R::scanning),
                                             required("rootsConfigured", &R::roots_configured),
                                             optional("trackCount", &R::track_count)};
};
template <>
struct Codec<net::http::StatusAnswer> : RecordCodec<net::http::StatusAnswer> {};

template <>
struct RecordTraits<net::http::RatingBody> {
  using R = net::http::RatingBody;
  static constexpr std::string_view name = "RatingBody";
  static constexpr auto members = std::tuple{required("trackId", &R::track_id), required("rating", &R::rating)};
};
template <>
struct Codec<net::http::RatingBody> : RecordCodec<net::http::RatingBody> {};

}  // namespace dusklane::json

namespace dusklane::net::http {
namespace {

using namespace std::chrono_literals;
using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::Knob;
using fakes::Reply;

constexpr const char* kStatusRoute = "/api/tessan/status";

class BackendRequestsTest : public testing::Test {
 protected:
  FakeLibraryServer server;
  Client client = testing_support::make_scaled_client(ClientKind::standard);
  Credentials credentials{server.options().username, server.options().password};
  std::string origin = server.origin();
  BackendTarget target{client, credentials, origin};

  std::vector<std::string> methods_seen() const {
    std::vector<std::string> methods;
    for (const auto& request : server.requests()) methods.push_back(request.method + " " + request.target);
    return methods;
  }
};

TEST_F(BackendRequestsTest, GetJsonSendsAnAuthorizedGetAndDecodesTheRecord) {
  auto status = get_json<StatusAnswer>(target, kStatusRoute);
  ASSERT_TRUE(status) << status.error().full_text();
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->roots_configured, 1u);
  EXPECT_EQ(status->track_count, 3u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kStatusRoute);
  EXPECT_EQ(requests[0].header("Authorization"), server.authorization());
  EXPECT_FALSE(requests[0].has_header("Content-Type"));
  EXPECT_TRUE(requests[0].body.empty());
}

struct FaultCase {
  const char* name;
  Knob knob;
  std::string first_line;  // of the text the page and the log see
  std::string beneath;     // how the lines under it end ("" when there are none)
  int http_status = 0;     // the cause of a server error text
};

class FaultTexts : public BackendRequestsTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTexts, GiveTheirOneText) {
  const FaultCase& c = GetParam();
  server.set_knob(kStatusRoute, c.knob);
  auto status = get_json<StatusAnswer>(target, kStatusRoute);
  ASSERT_FALSE(status);
  const Error& error = status.error();
  const std::string text = error_text(error);
  const std::size_t line_end = text.find('\n');
  EXPECT_EQ(text.substr(0, line_end), c.first_line);
  if (c.beneath.empty()) {
    EXPECT_EQ(error.chain().size(), 1u) << error.full_text();
    EXPECT_EQ(line_end, std::string::npos) << text;
  } else {
    ASSERT_NE(line_end, std::string::npos) << text;
    EXPECT_TRUE(text.substr(line_end + 1).ends_with(c.beneath)) << text;
  }
  EXPECT_EQ(error.cause() == ErrorCause::http_status, c.http_status != 0);
  EXPECT_EQ(error.http_status(), c.http_status);
  // The server could not be reached exactly when the text says so, and the
  // text's own words agree with the kind.
  EXPECT_EQ(is_connectivity_failure(error), c.first_line.starts_with("Unable to reach"));
  EXPECT_EQ(backend_connectivity_error(text), is_connectivity_failure(error));
}

const std::string kUnreachable = "Unable to reach Tessan backend route /api/tessan/status";
const std::string kUnreadable = "Tessan backend returned unreadable JSON for /api/tessan/status";

INSTANTIATE_TEST_SUITE_P(
    Knobs, FaultTexts,
    testing::Values(
        FaultCase{"error_json", Knob::error(500, "Database locked", "busy"),
                  "Tessan backend request failed. [route=/api/tessan/status; status=500 Internal Server Error; "
                  "code=busy] Server message: Database locked",
                  "", 500},
        FaultCase{"throttled_with_retry_after",
                  Knob::error(429, "Too many attempts", "authentication_throttled", "  30 "),
                  "Tessan backend authentication is temporarily throttled. Wait for the indicated retry interval "
                  "before trying again. [route=/api/tessan/status; status=429 Too Many Requests; "
                  "code=authentication_throttled; Retry-After=30] Server message: Too many attempts",
                  "", 429},
        FaultCase{"retry_after_outside_visible_ascii", Knob::error(503, "busy", {}, "30\x7F"),
                  "Tessan backend request failed. [route=/api/tessan/status; status=503 Service Unavailable] "
                  "Server message: busy",
                  "", 503},
        FaultCase{"html_page", Knob::html(502, "<html>\n<head><title>502 Bad Gateway</title></head>\n</html>"),
                  "Tessan backend request failed. [route=/api/tessan/status; status=502 Bad Gateway] Server "
                  "message: <html> <head><title>502 Bad Gateway</title></head> </html>",
                  "", 502},
        FaultCase{"invalid_utf8_error_body", Knob::invalid_utf8(500),
                  "Tessan backend request failed. [route=/api/tessan/status; status=500 Internal Server Error] "
                  "Server message: caf\uFFFD( \uFFFD\uFFFD",
                  "", 500},
        FaultCase{"invalid_utf8_answer", Knob::invalid_utf8(200), kUnreadable,
                  "invalid unicode code point at line 1 column 19"},
        FaultCase{"not_json", Knob::answer(200, "<html>maintenance</html>", "text/html"), kUnreadable,
                  "expected value at line 1 column 1"},
        FaultCase{"missing_required_key", Knob::answer(200, R"({"enabled":true,"scanning":false})"), kUnreadable,
                  "missing field `rootsConfigured` at line 1 column 33"},
        FaultCase{"fraction_for_a_count",
                  Knob::answer(200, R"({"enabled":true,"scanning":false,"rootsConfigured":2.0})"), kUnreadable,
                  "invalid type: floating point `2.0`, expected u64 at line 1 column 54"},
        FaultCase{"null_answer", Knob::answer(200, "null"), kUnreadable,
                  "invalid type: null, expected struct StatusAnswer at line 1 column 4"},
        FaultCase{"list_for_an_object", Knob::answer(200, "[]"), kUnreadable,
                  "invalid length 0, expected struct StatusAnswer with 4 elements at line 1 column 2"},
        FaultCase{"empty_ok", Knob::answer(200, "", ""), kUnreadable, "EOF while parsing a value at line 1 column 0"},
        FaultCase{"no_content", Knob::answer(204, "", ""), kUnreadable, "EOF while parsing a value at line 1 column 0"},
        FaultCase{"redirect_not_followed", Knob::redirect("/api/elsewhere"),
                  "Tessan backend request failed. [route=/api/tessan/status; status=302 Found]", "", 302},
        FaultCase{"stall", Knob::broken(Delivery::stall), kUnreachable, "/api/tessan/status): operation timed out"},
        // An answer that breaks off or stalls is a transfer that failed, not unreadable JSON.
        FaultCase{"stall_after_head", Knob::broken(Delivery::stall_after_head), kUnreachable,
                  "error reading response body: operation timed out"},
        FaultCase{"body_cut_midway", Knob::broken(Delivery::cut_midway), kUnreachable,
                  "error reading response body: unexpected eof: the connection closed before the end of the body"},
        FaultCase{"trickle_beyond_the_total_bound", Knob::trickled(4, 60ms), kUnreachable,
                  "error reading response body: operation timed out"}),
    [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

TEST_F(BackendRequestsTest, DelayedAndTrickledAnswersWithinTheBoundAreRead) {
  server.set_knob(kStatusRoute, Knob::delayed(100ms));
  EXPECT_TRUE(get_json<StatusAnswer>(target, kStatusRoute));
  server.set_knob(kStatusRoute, Knob::trickled(64, 20ms));
  EXPECT_TRUE(get_json<StatusAnswer>(target, kStatusRoute));
}

TEST_F(BackendRequestsTest, RefusedCredentialsGiveTheAuthenticationText) {
  const Credentials wrong{server.options().username, "wrong"};
  const BackendTarget refused{client, wrong, origin};
  auto status = get_json<StatusAnswer>(refused, kStatusRoute);
  ASSERT_FALSE(status);
  EXPECT_EQ(error_text(status.error()),
            "Tessan backend authentication failed. Check the configured username and password. "
            "[route=/api/tessan/status; status=401 Unauthorized] Server message: Invalid username or password");
}

TEST_F(BackendRequestsTest, UnusableCredentialsSendNothing) {
  const Credentials missing{server.options().username, std::nullopt};
  const BackendTarget target_without_password{client, missing, origin};
  auto status = get_json<StatusAnswer>(target_without_password, kStatusRoute);
  ASSERT_FALSE(status);
  EXPECT_EQ(error_text(status.error()), "Tessan backend password is required");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackendRequestsTest, AnUnreachableServerNamesTheRoute) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::closed_port());
  const BackendTarget nowhere{client, credentials, closed};
  auto status = get_json<StatusAnswer>(nowhere, "/api/albums?size=5");
  ASSERT_FALSE(status);
  EXPECT_EQ(error_text(status.error()), "Unable to reach Tessan backend route /api/albums?size=5");
  EXPECT_EQ(status.error().full_text(),
            "Unable to reach Tessan backend route /api/albums?size=5: error sending request for url (" + closed +
                "/api/albums?size=5): connection refused");
}

TEST_F(BackendRequestsTest, GetJsonOptionalTakes404AsNone) {
  server.on("GET", "/api/tessan/desktop/track-gain/:id",
            [](const fakes::RecordedRequest&, const fakes::RouteParams& p) {
              if (p.at("id") == "t1")
                return Reply::json(200, R"({"enabled":false,"scanning":true,"rootsConfigured":0})");
              return Reply::json(404, R"({"error":"no gain","code":"host_not_allowed"})");
            });
  auto found = get_json_optional<StatusAnswer>(target, "/api/tessan/desktop/track-gain/t1");
  ASSERT_TRUE(found) << found.error().full_text();
  ASSERT_TRUE(*found);
  EXPECT_TRUE((*found)->scanning);

  auto none = get_json_optional<StatusAnswer>(target, "/api/tessan/desktop/track-gain/t2");
  ASSERT_TRUE(none) << none.error().full_text();
  EXPECT_FALSE(*none);

  auto required = get_json<StatusAnswer>(target, "/api/tessan/desktop/track-gain/t2");
  ASSERT_FALSE(required);
  EXPECT_EQ(error_text(required.error()),
            "Tessan backend rejected this host. Use its configured hostname and verify TESSAN_ALLOWED_HOSTS and "
            "reverse-proxy HTTPS settings. [route=/api/tessan/desktop/track-gain/t2; status=404 Not Found; "
            "code=host_not_allowed] Server message: no gain");
}

TEST_F(BackendRequestsTest, PostJsonSendsTheRecordAndDecodesTheAnswer) {
  server.on("POST", "/api/tessan/collection/barcode/lookup",
            Reply::json(200, R"({"enabled":true,"scanning":false,"rootsConfigured":2})"));
  auto answer = post_json<StatusAnswer>(target, "/api/tessan/collection/barcode/lookup", RatingBody{"t\"1", 4});
  ASSERT_TRUE(answer) << answer.error().full_text();
  EXPECT_EQ(answer->roots_configured, 2u);

  const auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, R"({"trackId":"t\"1","rating":4})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Authorization"), server.authorization());
}

TEST_F(BackendRequestsTest, ExpectEmptyHelpersAcceptAny2xxWithoutReadingTheBody) {
  for (int status : {200, 201, 204}) {
    server.on("POST", "/api/tracks/rating", Reply{status, status == 204 ? "" : "not json at all", "text/plain"});
    EXPECT_TRUE(post_json_expect_empty(target, "/api/tracks/rating", RatingBody{"t1", 5})) << status;
  }
  // A body that never comes is not waited for.
  server.on("POST", "/api/scrobble", Reply{200, "{}", "application/json"});
  server.set_knob("/api/scrobble", Knob::broken(Delivery::stall_after_head));
  EXPECT_TRUE(post_json_expect_empty(target, "/api/scrobble", RatingBody{"t1", 5}));

  server.on("POST", "/api/tracks/favorite", Reply::json(409, R"({"error":"busy"})"));
  const Status refused = post_json_expect_empty(target, "/api/tracks/favorite", RatingBody{"t1", 5});
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "Tessan backend request failed. [route=/api/tracks/favorite; status=409 Conflict] Server message: busy");
}

TEST_F(BackendRequestsTest, DeleteSendsNoBody) {
  server.on("DELETE", "/api/playlists/:id", Reply::empty(204));
  EXPECT_TRUE(delete_expect_empty(target, "/api/playlists/p%201"));
  const auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "DELETE");
  EXPECT_EQ(sent.target, "/api/playlists/p%201");
  EXPECT_TRUE(sent.body.empty());
  EXPECT_FALSE(sent.has_header("Content-Type"));
}

struct PatchCase {
  const char* name;
  int patch_status;
  std::optional<int> put_status;  // none: no PUT is expected
  bool succeeds;
};

class PatchFallback : public BackendRequestsTest, public testing::WithParamInterface<PatchCase> {};

TEST_P(PatchFallback, SendsOnePutOnlyAfter404Or405) {
  const PatchCase& c = GetParam();
  server.on("PATCH", "/api/playlists/:id", Reply::json(c.patch_status, R"({"error":"from patch"})"));
  server.on("PUT", "/api/playlists/:id", Reply::json(c.put_status.value_or(500), R"({"error":"from put"})"));
  const Status saved = patch_json_expect_empty(target, "/api/playlists/p1", RatingBody{"t1", 3});

  std::vector<std::string> expected{"PATCH /api/playlists/p1"};
  if (c.put_status) expected.push_back("PUT /api/playlists/p1");
  EXPECT_EQ(methods_seen(), expected);
  for (const auto& request : server.requests()) EXPECT_EQ(request.body, R"({"trackId":"t1","rating":3})");

  EXPECT_EQ(saved.has_value(), c.succeeds);
  if (!saved) {
    const std::string last_answer = c.put_status ? "from put" : "from patch";
    EXPECT_TRUE(error_text(saved.error()).ends_with("Server message: " + last_answer)) << error_text(saved.error());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchFallback,
                         testing::Values(PatchCase{"patch_ok", 204, std::nullopt, true},
                                         PatchCase{"not_allowed_then_put_ok", 405, 204, true},
                                         PatchCase{"not_found_then_put_ok", 404, 200, true},
                                         PatchCase{"not_found_twice", 404, 404, false},
                                         PatchCase{"bad_request_no_put", 400, std::nullopt, false},
                                         PatchCase{"conflict_no_put", 409, std::nullopt, false}),
                         [](const testing::TestParamInfo<PatchCase>& test) { return std::string(test.param.name); });

TEST_F(BackendRequestsTest, DecodeWithACallerDecoder) {
  auto response = send_backend_request(target, Method::get, kStatusRoute);
  ASSERT_TRUE(response);
  auto length = decode_json_response(std::move(*response), kStatusRoute,
                                     [](std::string_view body) -> Result<std::size_t> {
                                       if (body.front() != '{') return fail("not an object");
                                       return body.size();
                                     });
  ASSERT_TRUE(length);
  EXPECT_EQ(*length, std::string_view(FakeLibraryServer::default_status_json()).size());

  server.set_knob(kStatusRoute, Knob::answer(200, "[]"));
  auto refused = decode_json_response(*send_backend_request(target, Method::get, kStatusRoute), kStatusRoute,
                                      [](std::string_view body) -> Result<std::size_t> {
                                        if (body.front() != '{') return fail("not an object");
                                        return body.size();
                                      });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), kUnreadable + "\nnot an object");
}

// Every failing exchange, with its error texts and whatever reached stderr:
// none of them may show the password or the Authorization value.
TEST_F(BackendRequestsTest, CredentialsAppearInNoErrorTextAndNoLogLine) {
  const std::string password = server.options().password;
  const std::string token = server.authorization().substr(6);
  const std::string with_userinfo = "http://" + server.options().username + ":" + password +
                                    "@127.0.0.1:" + std::to_string(testing_support::closed_port());
  std::vector<std::string> texts;
  const auto keep = [&](const auto& result) {
    if (!result) texts.push_back(result.error().full_text());
  };

  testing::internal::CaptureStderr();
  for (const Knob& knob : {Knob::error(401, std::nullopt), Knob::redirect("/elsewhere"), Knob::broken(Delivery::stall),
                           Knob::broken(Delivery::cut_midway), Knob::invalid_utf8(200), Knob::html(500, "<p>x</p>")}) {
    server.set_knob(kStatusRoute, knob);
    keep(get_json<StatusAnswer>(target, kStatusRoute));
    keep(post_json_expect_empty(target, kStatusRoute, RatingBody{"t1", 1}));
    keep(patch_json_expect_empty(target, kStatusRoute, RatingBody{"t1", 1}));
  }
  const BackendTarget userinfo_target{client, credentials, with_userinfo};
  keep(get_json<StatusAnswer>(userinfo_target, kStatusRoute));
  const std::string logged = testing::internal::GetCapturedStderr();

  EXPECT_GE(texts.size(), 12u);
  texts.push_back(logged);
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find("Authorization"), std::string::npos) << text;
  }
  // Every request did carry the header.
  for (const auto& request : server.requests()) EXPECT_EQ(request.header("Authorization"), server.authorization());
}

}  // namespace
}  // namespace dusklane::net::http
