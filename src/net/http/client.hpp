#pragma once

// A blocking HTTP client over libcurl. A Client is a set of fixed options
// (user agent, time-outs, redirect policy, body cap, trust); each send() makes
// a fresh transfer that returns as soon as the answer's status line and
// headers are in, so the caller decides whether the body is read at all.
//
// Always: only http and https (for redirects too), TLS certificate and host
// name verification with the system CA bundle, no signals, no verbose output.
// Request headers never appear in an error text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http/curl_handles.hpp"
#include "platform/error.hpp"

namespace dusklane::net::http {

enum class Method { get, post, put, patch, delete_ };

std::string_view method_name(Method method);  // "GET", "POST", ...

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  Method method = Method::get;
  std::string url;
  std::vector<Header> headers;
  // Sent as it is; the caller names its type with a Content-Type header.
  std::optional<std::string> body;
};

struct ClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{0};
  // Bounds the whole exchange, from sending to the end of the body.
  std::optional<std::chrono::milliseconds> total_timeout;
  // Bounds each wait for more bytes of the answer.
  std::optional<std::chrono::milliseconds> read_timeout;
  // Bound the two halves of a large upload on their own: sending the request
  // (connection set-up included), then the server's work and whole answer.
  std::optional<std::chrono::milliseconds> send_timeout;
  std::optional<std::chrono::milliseconds> answer_timeout;
  // 0: a 3xx answer is handed back as it is.
  long max_redirects = 0;
  // The largest body read into memory; more is a failure, not a larger buffer.
  std::size_t max_body_bytes = 0;
  // Trust only the roots in this file instead of the system bundle (tests).
  std::optional<std::string> ca_file;
};

class Transfer;

// The answer to one request, with its body still on the wire. Dropping it
// unread closes the connection.
class Response {
 public:
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;
  // The first header of that name (ASCII letter case ignored), without the
  // blanks around its value.
  std::optional<std::string_view> header(std::string_view name) const;
  // Content-Length when present and a plain decimal number.
  std::optional<std::uint64_t> content_length() const;

  // The rest of the body, whole; fails beyond the client's body cap or when
  // the transfer breaks off.
  Result<std::string> read_body() &&;
  // Hands each piece of the rest of the body to `sink` as it arrives (no cap:
  // the sink decides). A failing sink stops the transfer with its error.
  Status read_body_to(const std::function<Status(std::string_view)>& sink) &&;

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Used by one thread at a time (each operation builds its own).
class Client {
 public:
  // Fails with libcurl's text when an option is refused.
  static Result<Client> create(ClientOptions options);

  const ClientOptions& options() const { return options_; }

  // Sends the request and waits for the answer's head. Fails (with the URL,
  // its user information removed) when no answer arrives: refused or broken
  // connection, name lookup, TLS, a time-out, a refused redirect.
  Result<Response> send(const Request& request) const;

 private:
  Client(ClientOptions options, EasyHandle prototype)
      : options_(std::move(options)), prototype_(std::move(prototype)) {}

  ClientOptions options_;
  EasyHandle prototype_;  // carries the fixed options; each transfer copies it
};

}  // namespace dusklane::net::http
