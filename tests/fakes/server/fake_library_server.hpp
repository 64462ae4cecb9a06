#pragma once

// A stand-in for the library server on 127.0.0.1 (an ephemeral port), for
// in-process tests and, through dusklane_fake_server, for end-to-end runs.
//
// Every request is recorded, then checked for Basic authorization (401
// otherwise), then answered by its route. A knob set on a route path changes
// how that route answers: another status, body or headers, a delay, a stall,
// a body cut mid-way or trickled out. Adding a route is one call:
//
//   server.on("GET", "/api/album/:id", [](const RecordedRequest&, const RouteParams& params) {
//     return Reply::json(200, album_json(params.at("id")));
//   });

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace dusklane::fakes {

struct RecordedRequest {
  std::string method;
  std::string target;  // path with its query, as sent
  std::string path;    // decoded path without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (letter case ignored), or "".
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

// The ":name" segments of the matched route pattern.
using RouteParams = std::map<std::string, std::string>;

// How the body goes out.
enum class Delivery {
  whole,
  stall,             // nothing at all: the connection stays open and silent
  stall_after_head,  // status line and headers, then silence
  cut_midway,        // the full Content-Length is declared, half is sent, the connection closes
  trickle,           // the body in small pieces with a pause before each
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(int status, std::string body) { return {status, std::move(body)}; }
  static Reply empty(int status) { return {status, "", ""}; }
};

// Changes a route's answer. Fields left unset keep the route's own answer, so
// a knob with only `delay` or `delivery` sends the usual body late or broken.
struct Knob {
  std::optional<int> status;
  std::optional<std::string> body;
  std::optional<std::string> content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // added to the answer
  std::chrono::milliseconds delay{0};                        // before anything is sent
  Delivery delivery = Delivery::whole;
  std::size_t trickle_piece = 8;
  std::chrono::milliseconds trickle_pause{50};

  // A failure answer with a JSON error body {"error", "code"} (either may be
  // left out) and, when given, a Retry-After header.
  static Knob error(int status, std::optional<std::string> error, std::optional<std::string> code = {},
                    std::optional<std::string> retry_after = {});
  static Knob answer(int status, std::string body, std::string content_type = "application/json");
  static Knob html(int status, std::string page) { return answer(status, std::move(page), "text/html"); }
  // A JSON text holding bytes that are not UTF-8.
  static Knob invalid_utf8(int status);
  static Knob redirect(std::string location, int status = 302);
  static Knob delayed(std::chrono::milliseconds delay) { return {.delay = delay}; }
  static Knob broken(Delivery delivery) { return {.delivery = delivery}; }
  static Knob trickled(std::size_t piece, std::chrono::milliseconds pause) {
    return {.delivery = Delivery::trickle, .trickle_piece = piece, .trickle_pause = pause};
  }
};

// Certificate and key files for serving HTTPS.
struct TlsFiles {
  std::string certificate;
  std::string private_key;
};

class FakeLibraryServer {
 public:
  struct Options {
    std::string username = "listener";
    std::string password = "correct horse";
    std::optional<TlsFiles> tls;
    // How long a stall lasts at most; the server's end always ends it.
    std::chrono::milliseconds longest_stall{60'000};
  };

  using RouteHandler = std::function<Reply(const RecordedRequest&, const RouteParams&)>;

  FakeLibraryServer();
  explicit FakeLibraryServer(Options options);
  FakeLibraryServer(const FakeLibraryServer&) = delete;
  FakeLibraryServer& operator=(const FakeLibraryServer&) = delete;
  ~FakeLibraryServer();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https).
  std::string origin() const;
  const Options& options() const { return options_; }
  // The Authorization value the server accepts.
  std::string authorization() const;

  // Adds a route, or replaces the one with the same method and pattern. A
  // pattern segment ":name" matches any one segment.
  void on(std::string method, std::string pattern, RouteHandler handler);
  // A route that always gives the same answer.
  void on(std::string method, std::string pattern, Reply reply);

  // The answer of GET /api/tessan/status (JSON text).
  void set_status_json(std::string json);

  // Sets or clears the knob of a route path (matched against the request's
  // path exactly, for every method).
  void set_knob(std::string path, Knob knob);
  void clear_knob(const std::string& path);

  std::vector<RecordedRequest> requests() const;

  // The status answer the server starts with: enabled, one root, counts.
  static const char* default_status_json();

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    RouteHandler handler;
  };

  void install_routes();
  void handle(const RecordedRequest& request, Reply& reply, Knob& knob);
  std::optional<Reply> route(const RecordedRequest& request);
  // Waits up to `duration`; false when the server is stopping.
  bool pause(std::chrono::milliseconds duration);

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::vector<Route> routes_;
  std::map<std::string, Knob> knobs_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace dusklane::fakes
