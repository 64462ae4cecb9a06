/*
 * Drives a WebKitWebDriver child process with JSON over HTTP on the loopback interface. start()
 * and attach() differ only in driver arguments and capabilities; both go through open(), which
 * picks a port, spawns the driver, polls it until it is ready and then creates the session. The id
 * stored there is part of the path of every later call, so scripts, input and screenshots need an
 * opened session. All traffic passes through request(), which strips the protocol's "value"
 * wrapper and turns transport and driver errors into failed results.
 */
#include "e2e/webdriver_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <thread>

#include "platform/encoding.hpp"

namespace dusklane::e2e {
// Binding with port 0 lets the kernel choose an unused port, and getsockname() then reads the
// choice back. The socket is closed again because the driver has to bind that port itself.
Result<int> free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(Error::os(errno, "socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // close() may overwrite errno, so it is saved first.
    const int error = errno;
    ::close(fd);
    return fail(Error::os(error, "bind"));
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

WebDriverSession::WebDriverSession(process::Child driver, int port) : driver_(std::move(driver)), port_(port) {}

WebDriverSession::~WebDriverSession() {
  // The id is still empty when open() gave up early, and then there is no session to end. This
  // must come before SIGTERM, since the driver has to be alive to answer. A destructor cannot
  // report failures, so the results are dropped.
  if (!session_id_.empty()) (void)request("DELETE", "/session/" + session_id_, std::nullopt);
  (void)driver_.kill(SIGTERM);
  (void)driver_.wait();
}

Result<std::unique_ptr<WebDriverSession>> WebDriverSession::start(
    const std::filesystem::path& program, std::vector<std::string> args,
    std::vector<std::pair<std::string, std::string>> env) {
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", program.string()}, {"args", args}}}}}}}};
  return open({}, std::move(env), capabilities);
}

Result<std::unique_ptr<WebDriverSession>> WebDriverSession::attach(const std::string& target) {
  // The program already runs, so the capabilities name no binary to launch.
  return open({"--target=" + target}, {}, {{"capabilities", nlohmann::json::object()}});
}

Result<std::unique_ptr<WebDriverSession>> WebDriverSession::open(std::vector<std::string> driver_args,
                                                                 std::vector<std::pair<std::string, std::string>> env,
                                                                 const nlohmann::json& capabilities) {
  auto port = free_loopback_port();
  if (!port) return fail(std::move(port.error()));
  process::Command command;
  command.argv = {"WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(*port)};
  command.argv.insert(command.argv.end(), driver_args.begin(), driver_args.end());
  command.stdout_mode = process::Stdio::inherit;
  command.stderr_mode = process::Stdio::inherit;
  command.env = std::move(env);
  auto driver = process::Child::spawn(std::move(command));
  if (!driver) return fail(std::move(driver.error()).context("Unable to start WebKitWebDriver"));
  // From here the session owns the driver, so each early return below also stops and reaps the
  // process through the destructor. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<WebDriverSession> session(new WebDriverSession(std::move(*driver), *port));

  // Wait until the driver listens.
  bool ready = false;
  // The sleeps add up to at most 300 × 50 ms = 15 s. Refused connections are expected while the
  // driver starts, so a failed request just counts as not ready.
  for (int attempt = 0; attempt < 300 && !ready; ++attempt) {
    auto status = session->request("GET", "/status", std::nullopt);
    ready = status && status->value("ready", false);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ready) return fail("WebKitWebDriver did not become ready");

  auto created = session->request("POST", "/session", capabilities);
  if (!created) return fail(std::move(created.error()).context("Unable to open a WebDriver session"));
  session->session_id_ = created->at("sessionId").get<std::string>();
  return session;
}

Result<nlohmann::json> WebDriverSession::request(const std::string& method, const std::string& path,
                                                 const std::optional<nlohmann::json>& body) {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(std::chrono::seconds(5));
  // Much longer than the connection timeout, because the driver answers a script or an action
  // sequence only when it has finished.
  client.set_read_timeout(std::chrono::seconds(90));
  const std::string payload = body ? body->dump() : std::string();
  // Any method other than GET and POST is sent as DELETE, and the body is used by POST alone.
  httplib::Result response = method == "GET"    ? client.Get(path)
                             : method == "POST" ? client.Post(path, payload, "application/json")
                                                : client.Delete(path);
  if (!response) return fail(method + " " + path + ": " + httplib::to_string(response.error()));
  // With exceptions turned off, malformed JSON gives a discarded value, which is tested below.
  auto parsed = nlohmann::json::parse(response->body, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("value")) {
    return fail(method + " " + path + ": unreadable answer " + response->body);
  }
  // Checked after parsing because the driver puts its error details in "value" too. A successful
  // command without a result yields JSON null, which is still a success.
  if (response->status >= 400) return fail(method + " " + path + ": " + parsed["value"].dump());
  return parsed["value"];
}

Result<nlohmann::json> WebDriverSession::execute_async(const std::string& script, nlohmann::json args) {
  return request("POST", "/session/" + session_id_ + "/execute/async",
                 nlohmann::json{{"script", script}, {"args", std::move(args)}});
}

Result<nlohmann::json> WebDriverSession::execute(const std::string& script, nlohmann::json args) {
  return request("POST", "/session/" + session_id_ + "/execute/sync",
                 nlohmann::json{{"script", script}, {"args", std::move(args)}});
}

Result<std::string> WebDriverSession::current_url() {
  auto url = request("GET", "/session/" + session_id_ + "/url", std::nullopt);
  if (!url) return fail(std::move(url.error()));
  return url->get<std::string>();
}

Result<std::string> WebDriverSession::screenshot() {
  auto encoded = request("GET", "/session/" + session_id_ + "/screenshot", std::nullopt);
  if (!encoded) return fail(std::move(encoded.error()));
  auto bytes = encoding::base64_decode(encoded->get<std::string>());
  if (!bytes) return fail("The screenshot is not base64");
  return std::move(*bytes);
}

Status WebDriverSession::type_keys(const std::string& text) {
  nlohmann::json keys = nlohmann::json::array();
  // One key per UTF-8 character, so that WebDriver's special keys (Tab is
  // U+E004) can be typed among the others.
  for (std::size_t at = 0; at < text.size();) {
    // Starting at 1 makes the loop advance even on a stray continuation byte. For "aé" (61 C3 A9),
    // C3 is no continuation byte, so "a" is one key; A9 & C0 is 80, so C3 A9 together form the
    // second.
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    const std::string key = text.substr(at, length);
    at += length;
    keys.push_back({{"type", "keyDown"}, {"value", key}});
    // Each key is released before the next goes down, so a modifier among them would not affect
    // its successors.
    keys.push_back({{"type", "keyUp"}, {"value", key}});
  }
  return perform({{{"type", "key"}, {"id", "keyboard"}, {"actions", std::move(keys)}}});
}

Status WebDriverSession::press_key(const std::string& key) {
  return perform({{{"type", "key"},
                   {"id", "keyboard"},
                   {"actions", {{{"type", "keyDown"}, {"value", key}}, {{"type", "keyUp"}, {"value", key}}}}}});
}

Status WebDriverSession::mouse_press(const std::vector<std::pair<double, double>>& points) {
  // front() below needs at least one point.
  if (points.empty()) return fail("A mouse press needs a point");
  nlohmann::json steps = nlohmann::json::array();
  const auto move_to = [&](const std::pair<double, double>& point) {
    // Coordinates are cut to whole pixels, so 100.7 becomes 100. A duration of 0 makes the pointer
    // jump without a glide.
    steps.push_back({{"type", "pointerMove"},
                     {"duration", 0},
                     {"origin", "viewport"},
                     {"x", static_cast<int>(point.first)},
                     {"y", static_cast<int>(point.second)}});
  };
  // The pointer moves before the button goes down, so the press lands on the first point. Two
  // points give move, down, move, up; one gives move, down, up.
  move_to(points.front());
  steps.push_back({{"type", "pointerDown"}, {"button", 0}});
  for (std::size_t i = 1; i < points.size(); ++i) move_to(points[i]);
  steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  return perform({{{"type", "pointer"},
                   {"id", "mouse"},
                   {"parameters", {{"pointerType", "mouse"}}},
                   {"actions", std::move(steps)}}});
}

Status WebDriverSession::perform(nlohmann::json sources) {
  auto performed = request("POST", "/session/" + session_id_ + "/actions",
                           nlohmann::json{{"actions", std::move(sources)}});
  // The returned status tells only whether the actions ran; the answer to the release that follows
  // is ignored.
  if (!performed) return fail(std::move(performed.error()));
  (void)request("DELETE", "/session/" + session_id_ + "/actions", std::nullopt);
  return {};
}

// The session id is kept, so the destructor still sends its DELETE; should the session have ended
// with its last window, that failure is ignored.
Status WebDriverSession::close_window() {
  auto closed = request("DELETE", "/session/" + session_id_ + "/window", std::nullopt);
  if (!closed) return fail(std::move(closed.error()));
  return {};
}

}  // namespace dusklane::e2e
