#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "shell/embedded_files.hpp"
#include "shell/notice_page.hpp"
#include "shell/page_events.hpp"
#include "shell/page_reply.hpp"
#include "shell/window_controls.hpp"

namespace dusklane::shell {

// One command call of the page.
struct ShellCall {
  std::string name;                      // exactly as the page sent it
  std::optional<std::string> json_args;  // none: the page sent a raw byte body
  PageReply reply;
};

// Takes a call and answers true, or answers false for a name it does not
// know (the shell then rejects the call with "Command {name} not found").
using CommandHandler = std::function<bool(ShellCall&)>;

enum class RunEvent { exit_requested, exit };

struct ShellOptions {
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  std::string start_path;  // e.g. "/index.html"
  // The window's icon: square, RGBA rows of 8-bit channels; none when empty.
  std::span<const std::uint8_t> icon_rgba = {};
  bool automation = false;  // let a WebDriver session drive the window
  EmbeddedFiles files{{}};
};

// The desktop shell: one GTK window "main" with one web view showing the
// embedded web files, the page shim, the command transport, window
// operations, the open dialog and pushed events. Lives on the main thread.
class Shell {
 public:
  // Initialises GTK; fails when no display can be opened.
  static Result<std::unique_ptr<Shell>> create(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the window and its web view and starts loading the page. Calls
  // from the page are processed only once run() is reached.
  void open_main_window();
  // Puts the saved theme (none: the desktop's) on the window and on the
  // page before its first paint. Call after open_main_window(), before run():
  // the page cannot be served before the loop runs.
  void use_saved_theme(std::optional<Theme> saved);
  void set_command_handler(CommandHandler handler);
  // Called on the main thread whenever the page starts loading, before its
  // scripts run.
  void set_page_load_handler(std::function<void()> handler);
  PageEvents events() const;

  // Shows the shell's notice page in place of the web interface;
  // `on_choice` hears the id of each button the user presses.
  void show_notice_page(NoticePage page, std::function<void(const std::string&)> on_choice);
  // Loads the web interface again; a non-empty `note` is shown over it once
  // it has loaded.
  void show_web_interface(std::string note = {});
  // Closes the window, as the user closing it does.
  void close_window();

  // Runs the event loop until the window closes; `on_run_event` hears the
  // exit request and the exit.
  void run(std::function<void(RunEvent)> on_run_event);

 private:
  struct Impl;
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace dusklane::shell
