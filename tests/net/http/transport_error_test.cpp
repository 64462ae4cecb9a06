// curl's failures in the program's own words (which the text classifier
// recognises) and of the kind the offline decision reads, and addresses
// quoted without their user information.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/http/backend_error.hpp"
#include "net/http/transport_error.hpp"

namespace dusklane::net::http {
namespace {

struct CauseCase {
  const char* name;
  CURLcode code;
  long os_errno;
  const char* detail;
  std::string expected;
  bool means_unreachable;  // a connectivity failure even when it breaks off a body
};

class TransportFailureCause : public testing::TestWithParam<CauseCase> {};

TEST_P(TransportFailureCause, NamesTheFailure) {
  const CauseCase& c = GetParam();
  const TransportFailure failure = transport_failure(c.code, c.os_errno, c.detail);
  EXPECT_EQ(failure.cause, c.expected);
  const Error body = body_failure(failure);
  EXPECT_EQ(is_connectivity_failure(body), c.means_unreachable) << failure.cause;
  EXPECT_EQ(backend_connectivity_error(body.outermost()), c.means_unreachable) << failure.cause;
  EXPECT_EQ(failure.kind == ErrorCause::timed_out, c.code == CURLE_OPERATION_TIMEDOUT) << failure.cause;
  // Before an answer arrives, every failure means the server was not reached.
  const Error sent = send_failure("http://h/x", failure);
  EXPECT_TRUE(is_connectivity_failure(sent));
  EXPECT_TRUE(backend_connectivity_error(sent.outermost()));
  EXPECT_EQ(sent.cause() == ErrorCause::timed_out, c.code == CURLE_OPERATION_TIMEDOUT);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportFailureCause,
    testing::Values(
        CauseCase{"refused", CURLE_COULDNT_CONNECT, ECONNREFUSED, "Failed to connect", "connection refused", true},
        CauseCase{"network_unreachable", CURLE_COULDNT_CONNECT, ENETUNREACH, "", "network is unreachable", true},
        CauseCase{"host_unreachable", CURLE_COULDNT_CONNECT, EHOSTUNREACH, "", "network is unreachable", true},
        CauseCase{"dns", CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: nowhere.invalid",
                  "dns error: failed to lookup address information: Could not resolve host: nowhere.invalid", true},
        CauseCase{"timed_out", CURLE_OPERATION_TIMEDOUT, 0, "Operation timed out after 300 milliseconds",
                  "operation timed out", true},
        CauseCase{"reset_receiving", CURLE_RECV_ERROR, ECONNRESET, "", "connection reset by peer", true},
        CauseCase{"reset_sending", CURLE_SEND_ERROR, ECONNRESET, "", "connection reset by peer", true},
        CauseCase{"broken_pipe", CURLE_SEND_ERROR, EPIPE, "", "broken pipe", true},
        CauseCase{"body_cut", CURLE_PARTIAL_FILE, 0, "transfer closed with 10 bytes remaining to read",
                  "unexpected eof: the connection closed before the end of the body", true},
        CauseCase{"nothing_answered", CURLE_GOT_NOTHING, 0, "Empty reply from server",
                  "unexpected eof: the connection closed before an answer arrived", true},
        CauseCase{"tls_plain_peer", CURLE_SSL_CONNECT_ERROR, 0, "wrong version number",
                  "TLS handshake failed: wrong version number", false},
        CauseCase{"tls_unverified", CURLE_PEER_FAILED_VERIFICATION, 0,
                  "SSL certificate problem: self-signed certificate",
                  "TLS handshake failed: SSL certificate problem: self-signed certificate", false},
        CauseCase{"redirect_loop", CURLE_TOO_MANY_REDIRECTS, 0, "", "too many redirects", false},
        CauseCase{"scheme_refused", CURLE_UNSUPPORTED_PROTOCOL, 0, "Protocol \"ftp\" not supported",
                  "URL scheme is not allowed", false},
        CauseCase{"malformed_url", CURLE_URL_MALFORMAT, 0, "", "invalid URL", false},
        CauseCase{"receive_failure", CURLE_RECV_ERROR, 0, "SSL_read failed",
                  "failure receiving data from the peer: SSL_read failed", false}),
    [](const testing::TestParamInfo<CauseCase>& test) { return std::string(test.param.name); });

TEST(WithoutUserinfo, DropsOnlyTheUserInformation) {
  EXPECT_EQ(without_userinfo("http://user:secret@host:8080/a?b=c@d"), "http://host:8080/a?b=c@d");
  EXPECT_EQ(without_userinfo("https://a@b:p@ss@host/"), "https://host/");
  EXPECT_EQ(without_userinfo("https://:secret@host"), "https://host");
  EXPECT_EQ(without_userinfo("https://host/path@x"), "https://host/path@x");
  EXPECT_EQ(without_userinfo("https://host#frag@x"), "https://host#frag@x");
  EXPECT_EQ(without_userinfo("no scheme@host"), "no scheme@host");
  EXPECT_EQ(send_failure("http://u:secret@127.0.0.1:9/x", {"connection refused"}).outermost(),
            "error sending request for url (http://127.0.0.1:9/x): connection refused");
}

}  // namespace
}  // namespace dusklane::net::http
