#pragma once

// A small WebDriver client for driving the real program through
// WebKitWebDriver: it starts the driver, opens a session that launches the
// program, runs scripts in its page and takes screenshots.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {

// A loopback port nobody listens on right now.
Result<int> free_loopback_port();

class WebDriverSession {
 public:
  // Starts WebKitWebDriver (environment inherited, with `env` added) and
  // opens a session whose browser is `program` with `args`.
  static Result<std::unique_ptr<WebDriverSession>> start(const std::filesystem::path& program,
                                                         std::vector<std::string> args,
                                                         std::vector<std::pair<std::string, std::string>> env);
  // Starts WebKitWebDriver and opens a session on a program that is already
  // running with automation allowed, at its automation server `target`
  // ("host:port", the program's WEBKIT_INSPECTOR_SERVER).
  static Result<std::unique_ptr<WebDriverSession>> attach(const std::string& target);
  ~WebDriverSession();

  // Runs `script` as an asynchronous script: its last argument is the
  // callback that finishes it. Gives the value handed to the callback.
  Result<nlohmann::json> execute_async(const std::string& script, nlohmann::json args = nlohmann::json::array());
  Result<nlohmann::json> execute(const std::string& script, nlohmann::json args = nlohmann::json::array());
  Result<std::string> current_url();
  // PNG bytes of the window.
  Result<std::string> screenshot();
  // Presses and releases a key for each character of `text`, as typing on
  // the keyboard does, into whatever has the focus (caret and selection as
  // the page left them). WebDriver's special keys may be among them (Tab is
  // "\uE004").
  Status type_keys(const std::string& text);
  // Presses and releases one key given as its WebDriver key value, e.g.
  // "\uE007" (Enter) or "\uE00C" (Escape).
  Status press_key(const std::string& key);
  // Moves the mouse to each point in turn (CSS pixels from the window's top
  // left) with the left button pressed from the first point to the last, as
  // a hand does: one point is a click, several a drag.
  Status mouse_press(const std::vector<std::pair<double, double>>& points);
  Status close_window();

 private:
  WebDriverSession(process::Child driver, int port);
  static Result<std::unique_ptr<WebDriverSession>> open(std::vector<std::string> driver_args,
                                                        std::vector<std::pair<std::string, std::string>> env,
                                                        const nlohmann::json& capabilities);
  Result<nlohmann::json> request(const std::string& method, const std::string& path,
                                 const std::optional<nlohmann::json>& body);
  // Runs one list of input sources through the actions endpoint, then
  // releases whatever is still pressed.
  Status perform(nlohmann::json sources);

  process::Child driver_;
  int port_;
  std::string session_id_;
};

}  // namespace dusklane::e2e
