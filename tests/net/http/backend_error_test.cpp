// The server error text, the reason phrases it quotes and the connectivity
// test: the web UI sorts failures by these exact phrases.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/http/backend_error.hpp"
#include "net/http/reason_phrase.hpp"

namespace dusklane::net::http {
namespace {

// Pins down the texts shown for failed server requests, character by character.
// format_backend_response_error turns status, route, body and Retry-After into one line: a
// sentence for the user, a bracket with the details and, in most cases, the server's own message.
// The other tests cover pieces that end up in that line or read it: the shortening of the message,
// the reason phrase after the status number and the test that tells an unreachable server from one
// that answered with an error. A change of wording in the formatter therefore shows up here as a
// failing row.
constexpr const char* kStatus = "/api/tessan/status";
const std::string kThrottled =
    "Tessan backend authentication is temporarily throttled. Wait for the indicated retry interval before trying "
    "again.";
const std::string kFailed = "Tessan backend request failed.";

// body is the raw reply, which may be JSON, an HTML page or empty. retry_after is the header's
// value, separate from the retry seconds in the body; both are listed when present and may differ,
// as 12 and 7 do in the throttled row.
struct ErrorCase {
  const char* name;
  int status;
  std::string route;
  std::string body;
  std::optional<std::string> retry_after;
  std::string expected;
};

class FormatBackendResponseError : public testing::TestWithParam<ErrorCase> {};

// The whole line is compared, so the order of the details counts as well: route, status, code,
// Retry-After, retryAfterSeconds. Details that are absent or blank are left out together with
// their separator.
TEST_P(FormatBackendResponseError, GivesTheExactText) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(format_backend_response_error(c.status, c.route, c.body, c.retry_after), c.expected);
}

// A known code picks the opening sentence before the status does, so authentication_throttled wins
// over 401. Codes are trimmed but matched with their case, so HOST_NOT_ALLOWED is listed in the
// bracket while status 421 picks the sentence. A 409 has its own sentence only on the stream
// route, where the server message is dropped. The message is the error field or, if that is
// missing or blank, the whole body. A negative retry time or a repeated key discards all fields,
// so even a known code is ignored and the body is quoted as it came.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatBackendResponseError,
    testing::Values(
        ErrorCase{"server_error_with_code",
                  500,
                  kStatus,
                  R"({"error":"Database locked","code":"busy"})",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=500 Internal Server Error; "
                  "code=busy] Server message: Database locked"},
        ErrorCase{"rate_limited", 429, kStatus, R"({"error":"slow down","retryAfterSeconds":30})", "30",
                  "Tessan backend request is temporarily rate-limited. Wait for the indicated retry interval "
                  "before trying again. [route=/api/tessan/status; status=429 Too Many Requests; "
                  "Retry-After=30; retryAfterSeconds=30] Server message: slow down"},
        ErrorCase{"throttled_code_wins_over_401", 401, kStatus,
                  R"({"error":"wait","code":"authentication_throttled","retry_after_seconds":7})", " 12\t",
                  kThrottled + " [route=/api/tessan/status; status=401 Unauthorized; code=authentication_throttled; "
                               "Retry-After=12; retryAfterSeconds=7] Server message: wait"},
        ErrorCase{"unauthorized",
                  401,
                  kStatus,
                  R"({"error":"Invalid username or password"})",
                  {},
                  "Tessan backend authentication failed. Check the configured username and password. "
                  "[route=/api/tessan/status; status=401 Unauthorized] Server message: Invalid username or "
                  "password"},
        ErrorCase{"code_in_capitals_is_unknown",
                  421,
                  kStatus,
                  R"({"code":" HOST_NOT_ALLOWED "})",
                  {},
                  "Tessan backend rejected this host. Use its configured hostname and verify the backend host "
                  "allowlist. [route=/api/tessan/status; status=421 Misdirected Request; code=HOST_NOT_ALLOWED] "
                  "Server message: {\"code\":\" HOST_NOT_ALLOWED \"}"},
        ErrorCase{"known_code",
                  403,
                  "/api/albums",
                  R"({"error":"no","code":"host_not_allowed"})",
                  {},
                  "Tessan backend rejected this host. Use its configured hostname and verify "
                  "TESSAN_ALLOWED_HOSTS and reverse-proxy HTTPS settings. [route=/api/albums; status=403 "
                  "Forbidden; code=host_not_allowed] Server message: no"},
        ErrorCase{"blank_code_left_out",
                  400,
                  kStatus,
                  R"({"error":"bad","code":"   "})",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=400 Bad Request] Server "
                  "message: bad"},
        ErrorCase{"oversized",
                  413,
                  "/api/tessan/import/desktop-state",
                  "",
                  {},
                  "Tessan backend rejected an oversized request. Reduce the amount of data sent in one request. "
                  "[route=/api/tessan/import/desktop-state; status=413 Payload Too Large]"},
        ErrorCase{"html_page_collapsed",
                  502,
                  kStatus,
                  "<html>\n  <body>\tBad   gateway </body>\n</html>\n",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=502 Bad Gateway] Server "
                  "message: <html> <body> Bad gateway </body> </html>"},
        ErrorCase{"blank_error_gives_whole_body",
                  500,
                  kStatus,
                  R"({"error":"  ","code":null})",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=500 Internal Server Error] "
                  "Server message: {\"error\":\" \",\"code\":null}"},
        ErrorCase{"stream_not_ready_has_no_server_message",
                  409,
                  "/api/stream/:id",
                  R"({"error":"queued"})",
                  {},
                  "Streaming quality is not ready for this track. The backend queued derivative generation or "
                  "repair; use Original quality for now and check backend Library Management before retrying "
                  "Streaming. [route=/api/stream/:id; status=409 Conflict]"},
        ErrorCase{"conflict_elsewhere",
                  409,
                  "/api/playlists/p1",
                  R"({"error":"queued"})",
                  {},
                  "Tessan backend request failed. [route=/api/playlists/p1; status=409 Conflict] Server message: "
                  "queued"},
        ErrorCase{"unknown_status",
                  599,
                  kStatus,
                  "",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=599 Unknown Status]"},
        ErrorCase{"redirect",
                  302,
                  kStatus,
                  "",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=302 Found]"},
        ErrorCase{"blank_retry_after_left_out", 503, kStatus, "", "   ",
                  "Tessan backend request failed. [route=/api/tessan/status; status=503 Service Unavailable]"},
        ErrorCase{"zero_seconds_listed",
                  429,
                  kStatus,
                  R"({"retryAfterSeconds":0})",
                  {},
                  "Tessan backend request is temporarily rate-limited. Wait for the indicated retry interval "
                  "before trying again. [route=/api/tessan/status; status=429 Too Many Requests; "
                  "retryAfterSeconds=0] Server message: {\"retryAfterSeconds\":0}"},
        ErrorCase{"negative_seconds_make_the_body_undecodable",
                  429,
                  kStatus,
                  R"({"code":"authentication_throttled","retryAfterSeconds":-1})",
                  {},
                  "Tessan backend request is temporarily rate-limited. Wait for the indicated retry interval "
                  "before trying again. [route=/api/tessan/status; status=429 Too Many Requests] Server message: "
                  "{\"code\":\"authentication_throttled\",\"retryAfterSeconds\":-1}"},
        ErrorCase{"repeated_key_makes_the_body_undecodable",
                  400,
                  kStatus,
                  R"({"code":"a","code":"b"})",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/status; status=400 Bad Request] Server "
                  "message: {\"code\":\"a\",\"code\":\"b\"}"},
        ErrorCase{"route_with_query",
                  404,
                  "/api/tessan/collection/items?page=2",
                  "",
                  {},
                  "Tessan backend request failed. [route=/api/tessan/collection/items?page=2; status=404 Not "
                  "Found]"}),
    [](const testing::TestParamInfo<ErrorCase>& test) { return std::string(test.param.name); });

TEST(CompactBackendErrorMessage, CutsAt400CharactersNotBytes) {
  // Nothing but whitespace gives no message at all, so the formatter can leave out the "Server
  // message:" part.
  EXPECT_EQ(compact_backend_error_message(" \n\t "), std::nullopt);
  // Unicode spaces count as whitespace too: the no-break space in front is trimmed, and the em
  // space with the plain one after it becomes a single space.
  EXPECT_EQ(compact_backend_error_message("\u00a0a\u2003 b\n"), "a b");

  // Exactly 400 characters is still within the limit and gets no ellipsis.
  std::string exactly(400, 'x');
  EXPECT_EQ(compact_backend_error_message(exactly), exactly);

  // 1000 characters take 2000 bytes here. A limit counted in bytes would stop after 200 of them,
  // and with other text it could cut a character in half and leave invalid UTF-8.
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "\u00e9";  // two bytes each
  const auto compact = compact_backend_error_message(long_text);
  ASSERT_TRUE(compact);
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "\u00e9";
  // The ellipsis comes on top of the limit, so a shortened message has 401 characters.
  EXPECT_EQ(*compact, expected + "\u2026");
}

// Markers are found inside longer text, whatever their case, because the failure texts carry
// addresses or details around them.
TEST(BackendConnectivityError, FindsEachMarkerInAnyCase) {
  for (const char* text :
       {"Unable to reach Tessan backend route /api/albums", "ERROR SENDING REQUEST for url", "Connection Refused",
        "connection reset by peer", "Operation Timed Out", "request timed out", "deadline has elapsed", "dns error: x",
        "failed to lookup address information", "Network is unreachable", "broken pipe", "unexpected EOF"}) {
    EXPECT_TRUE(backend_connectivity_error(text)) << text;
  }
  // A status 500 means the server was reached and answered, so it must not count as a connection
  // failure.
  EXPECT_FALSE(backend_connectivity_error(
      "Tessan backend request failed. [route=/api/tessan/status; status=500 Internal Server Error] Server "
      "message: Database locked"));
  // Unreadable JSON is also an answer. The text shares "Tessan backend" with the first marker
  // above, so those words alone must not be enough for a match.
  EXPECT_FALSE(backend_connectivity_error("Tessan backend returned unreadable JSON for /api/albums"));
}

// These phrases are copied into the error line after the status number, so their spelling is part
// of that text. 203 is written without the hyphen used in the HTTP standard.
TEST(ReasonPhrase, UsesTheFixedTable) {
  EXPECT_EQ(reason_phrase(203), "Non Authoritative Information");
  EXPECT_EQ(reason_phrase(413), "Payload Too Large");
  EXPECT_EQ(reason_phrase(421), "Misdirected Request");
  EXPECT_EQ(reason_phrase(418), "I'm a teapot");
  EXPECT_EQ(reason_phrase(511), "Network Authentication Required");
  EXPECT_EQ(reason_phrase(100), "Continue");
  // Numbers between named ones, such as 209 or 425, get no phrase borrowed from their class. The
  // formatter writes "Unknown Status" for such a number, as its row for 599 shows.
  for (int unnamed : {0, 199, 209, 299, 306, 420, 425, 499, 509, 599, 999}) {
    EXPECT_EQ(reason_phrase(unnamed), std::nullopt) << unnamed;
  }
}

}  // namespace
}  // namespace dusklane::net::http
