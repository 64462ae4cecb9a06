/*
 * Runs an httplib server on a thread of its own and sends requests of five methods through one
 * dispatcher, which records them, checks their authorization, finds a route, applies a knob and
 * delivers the answer whole, late or broken. Routes, knobs, the request log and the stop flag
 * share one mutex. Delays and stalls wait on a condition variable tied to the stop flag, so the
 * destructor can end them before it joins the thread.
 */
#include "fakes/server/fake_library_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::fakes {
namespace {

constexpr const char* kStatusRoute = "/api/tessan/status";

// Starts at 1 to skip the leading slash and keeps empty segments: "/a/b" gives "a" and "b", "/a/"
// gives "a" and "", so a trailing slash makes a different path.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

std::optional<RouteParams> match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  RouteParams params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A parameter needs a non-empty segment. An empty one falls to the literal comparison and
    // fails there, so "/api/album/" does not match "/api/album/:id".
    if (pattern[i].starts_with(':') && !path[i].empty()) {
      params[pattern[i].substr(1)] = path[i];
    } else if (pattern[i] != path[i]) {
      return std::nullopt;
    }
  }
  return params;
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest request{req.method, req.target, req.path, {}, req.body};
  for (const auto& [name, value] : req.headers) {
    // httplib adds these for its own use; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    request.headers.emplace_back(name, value);
  }
  return request;
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (text::ascii_iequals(key, name)) return value;
  }
  return "";
}

bool RecordedRequest::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return text::ascii_iequals(header.first, name); });
}

Knob Knob::error(int status, std::optional<std::string> error, std::optional<std::string> code,
                 std::optional<std::string> retry_after) {
  std::string body = "{";
  if (error) body += "\"error\":" + json_text(*error);
  if (code) body += std::string(error ? "," : "") + "\"code\":" + json_text(*code);
  body += "}";
  Knob knob = answer(status, std::move(body));
  if (retry_after) knob.headers.emplace_back("Retry-After", *retry_after);
  return knob;
}

Knob Knob::answer(int status, std::string body, std::string content_type) {
  return {.status = status, .body = std::move(body), .content_type = std::move(content_type)};
}

Knob Knob::invalid_utf8(int status) {
  // The JSON structure stays intact while the bytes break UTF-8: C3 opens a two-byte sequence that
  // 28 cannot continue, and FF and FE never occur in UTF-8.
  return answer(status, "{\"error\":\"caf\xC3\x28 \xFF\xFE\",\"enabled\":true}", "application/json");
}

Knob Knob::redirect(std::string location, int status) {
  Knob knob = answer(status, "", "");
  knob.headers.emplace_back("Location", std::move(location));
  return knob;
}

const char* FakeLibraryServer::default_status_json() {
  return R"({"enabled":true,"scanning":false,"rootsConfigured":1,"roots":[{"path":"/srv/music"}],)"
         R"("mode":"library","lastScan":{"status":"completed"},)"
         R"("libraryChange":{"version":1,"changedAt":"2024-05-01T12:00:00Z","changeSource":"scan"},)"
         R"("trackCount":3,"albumCount":1,"artistCount":1})";
}

FakeLibraryServer::FakeLibraryServer() : FakeLibraryServer(Options{}) {}

FakeLibraryServer::FakeLibraryServer(Options options) : options_(std::move(options)) {
  if (options_.tls) {
    server_ = std::make_unique<httplib::SSLServer>(options_.tls->certificate.c_str(),
                                                   options_.tls->private_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Stalled answers hold a worker each until the server stops.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_keep_alive_timeout(1);
  set_status_json(default_status_json());
  install_routes();
  // Binding before the thread starts lets a failure throw from the constructor and fixes the port
  // before a caller can ask for it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("the fake library server cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Gives the listener about five seconds (1000 turns of 5 ms) to come up, so that callers can
  // connect and stop() has a running server to end.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FakeLibraryServer::~FakeLibraryServer() {
  {
    // The flag changes under the mutex, so a waiter cannot test it, miss the notification and then
    // sleep on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Waiting handlers must wake first: the join needs the listener to finish, which needs its
  // workers, and a stall could hold one for `longest_stall`.
  stopping_changed_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeLibraryServer::origin() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeLibraryServer::authorization() const {
  return "Basic " + encoding::base64_encode(options_.username + ":" + options_.password);
}

void FakeLibraryServer::on(std::string method, std::string pattern, RouteHandler handler) {
  std::lock_guard lock(mutex_);
  Route route{std::move(method), split_path(pattern), std::move(handler)};
  // Parameter names count in this comparison: "/a/:id" and "/a/:key" are two routes, and the one
  // added first answers. A replaced route keeps its place in that order.
  const auto same = std::find_if(routes_.begin(), routes_.end(), [&](const Route& other) {
    return other.method == route.method && other.segments == route.segments;
  });
  if (same != routes_.end()) {
    *same = std::move(route);
  } else {
    routes_.push_back(std::move(route));
  }
}

void FakeLibraryServer::on(std::string method, std::string pattern, Reply reply) {
  on(std::move(method), std::move(pattern),
     [reply = std::move(reply)](const RecordedRequest&, const RouteParams&) { return reply; });
}

void FakeLibraryServer::set_status_json(std::string json) {
  on("GET", kStatusRoute, Reply::json(200, std::move(json)));
}

void FakeLibraryServer::set_knob(std::string path, Knob knob) {
  std::lock_guard lock(mutex_);
  knobs_[std::move(path)] = std::move(knob);
}

void FakeLibraryServer::clear_knob(const std::string& path) {
  std::lock_guard lock(mutex_);
  knobs_.erase(path);
}

std::vector<RecordedRequest> FakeLibraryServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeLibraryServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so the negation gives true after the full duration and
  // false once the server is stopping. The mutex is free during the wait, and other requests go
  // on.
  return !stopping_changed_.wait_for(lock, duration, [this] { return stopping_; });
}

std::optional<Reply> FakeLibraryServer::route(const RecordedRequest& request) {
  const std::vector<std::string> segments = split_path(request.path);
  RouteHandler handler;
  RouteParams params;
  {
    std::lock_guard lock(mutex_);
    // The first match in order of registration wins: "/items/:id" added before "/items/lookup"
    // also takes "lookup" as an id.
    for (const Route& route : routes_) {
      if (route.method != request.method) continue;
      if (auto matched = match(route.segments, segments)) {
        handler = route.handler;
        params = std::move(*matched);
        break;
      }
    }
  }
  if (!handler) return std::nullopt;
  // Runs on a copy and without the lock, so a handler may itself call on() or set_knob(), and a
  // slow one does not block other requests.
  return handler(request, params);
}

void FakeLibraryServer::handle(const RecordedRequest& request, Reply& reply, Knob& knob) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto found = knobs_.find(request.path); found != knobs_.end()) knob = found->second;
  }
  if (request.header("Authorization") != authorization()) {
    reply = Reply::json(401, R"({"error":"Invalid username or password"})");
    // The dispatcher takes delay and delivery from this knob, so resetting it sends the 401 whole
    // and at once.
    knob = {};
    return;
  }
  if (auto answer = route(request)) {
    reply = std::move(*answer);
  } else {
    reply = Reply::json(404, R"({"error":"Not found"})");
  }
  if (knob.status) reply.status = *knob.status;
  if (knob.body) reply.body = *knob.body;
  if (knob.content_type) reply.content_type = *knob.content_type;
  reply.headers.insert(reply.headers.end(), knob.headers.begin(), knob.headers.end());
}

void FakeLibraryServer::install_routes() {
  const auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    Knob knob;
    handle(record(req), reply, knob);
    if (knob.delay.count() > 0 && !pause(knob.delay)) return;
    if (knob.delivery == Delivery::stall) {
      pause(options_.longest_stall);
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // httplib calls the content providers below after this handler has returned, so those that
    // send the body share its ownership.
    auto body = std::make_shared<const std::string>(std::move(reply.body));
    switch (knob.delivery) {
      case Delivery::whole:
      case Delivery::stall:
        if (!body->empty() || !reply.content_type.empty()) res.set_content(*body, reply.content_type);
        break;
      case Delivery::stall_after_head:
        // Declares at least one byte, so the client has something to wait for even when the body
        // is empty.
        res.set_content_provider(std::max<std::size_t>(body->size(), 1), reply.content_type,
                                 [this](std::size_t, std::size_t, httplib::DataSink&) {
                                   pause(options_.longest_stall);
                                   return false;
                                 });
        break;
      case Delivery::cut_midway:
        res.set_content_provider(body->size(), reply.content_type,
                                 [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   // A body of 10 bytes is declared as 10 and sends 5; returning
                                   // false then makes httplib drop the connection.
                                   sink.write(body->data(), body->size() / 2);
                                   return false;
                                 });
        break;
      case Delivery::trickle:
        res.set_content_provider(body->size(), reply.content_type,
                                 [this, body, piece = knob.trickle_piece, pause_for = knob.trickle_pause](
                                     std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   // httplib calls this again until the declared length is out,
                                   // with `offset` as the bytes sent and `length` as those left.
                                   // With pieces of 8, a body of 20 bytes goes out as 8, 8 and 4.
                                   if (!pause(pause_for)) return false;
                                   return sink.write(body->data() + offset, std::min(piece, length));
                                 });
        break;
    }
  };
  // The pattern takes every path, so the route table, not httplib, decides what is a 404.
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Patch(".*", dispatch);
  server_->Delete(".*", dispatch);
}

}  // namespace dusklane::fakes
