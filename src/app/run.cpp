#include "app/run.hpp"

#include <gdk/gdk.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "json/json.hpp"
#include "app/app_context.hpp"
#include "app/command_bridge.hpp"
#include "app/command_table.hpp"
#include "app/exit_handling.hpp"
#include "app/library_choice.hpp"
#include "app/managed_state.hpp"
#include "app/setup.hpp"
#include "app/startup_problem.hpp"
#include "app/version.hpp"
#include "db/settings.hpp"
#include "platform/memory_settings.hpp"
#include "platform/runtime.hpp"
#include "shell/shell.hpp"
#include "shell/termination_signals.hpp"
#include "shell/web_painting.hpp"

namespace dusklane {
namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  std::_Exit(kFatalStatus);
}

// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it.
AppContext build_context_on_startup_thread() {
  struct Job {
    std::optional<AppContext> context;
    std::string failure;  // what went wrong when there is no context
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u << 20);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* started = static_cast<Job*>(data);
        try {
          started->context = build_app_context(shell::web_interface_files());
        } catch (const std::exception& failure) {
          started->context.reset();
          started->failure = failure.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("The generated application context failed during its creation: " + job.failure);
  return std::move(*job.context);
}

// Turns a page call into a command call.
bool dispatch_page_call(const CommandBridge& bridge, const AppHandle& app, shell::ShellCall& page_call) {
  CommandCall call{std::move(page_call.name), std::nullopt, app, std::move(page_call.reply)};
  if (page_call.json_args) read_page_arguments(call, *page_call.json_args);
  if (bridge.dispatch_command(call)) return true;
  // Unknown: hand the call back for the shell to refuse.
  page_call.name = std::move(call.name);
  page_call.reply = std::move(call.reply);
  return false;
}

std::optional<shell::Theme> window_theme(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return shell::Theme::light;
    case ThemeMode::dark: return shell::Theme::dark;
    case ThemeMode::system: break;
  }
  return std::nullopt;
}

// The store's part of the setup step, begun on the worker pool before the
// window so that it, and the page's first library state after it, run
// beside GTK's start.
struct EarlyStore {
  std::shared_ptr<BootstrapPrefetch> prefetch;
  runtime::TaskHandle<Result<std::filesystem::path>> prepared;
};

// Begun only over a library file that is already there: nothing is created
// before the window, and a file that needs the user's word waits for it.
std::optional<EarlyStore> begin_early_store(const StoreInput& input) {
  const std::filesystem::path db_path = library_file(input);
  std::error_code error;
  if (db_path.empty() || !std::filesystem::is_regular_file(db_path, error) || library_file_problem(db_path)) {
    return std::nullopt;
  }
  auto prefetch = std::make_shared<BootstrapPrefetch>();
  auto prepared = runtime::runtime().workers().spawn([input, prefetch]() -> Result<std::filesystem::path> {
    auto prepared_path = TRY(prepare_store(input));
    begin_first_bootstrap_state(*prefetch, prepared_path);
    return prepared_path;
  });
  return EarlyStore{std::move(prefetch), std::move(prepared)};
}

// Runs the setup step and lets the page at the state. When the library
// cannot be used, the window says why and what can be done instead of the
// program ending, and the file is changed only at the user's choice.
class Startup {
 public:
  Startup(shell::Shell& shell, ManagedState& states, SetupInput input, std::optional<EarlyStore> early_store)
      : shell_(shell),
        states_(states),
        input_(std::move(input)),
        db_path_(library_file(input_.store)),
        early_store_(std::move(early_store)) {}

  void attempt(bool start_on_empty_file = false, std::string note = {}) {
    if (!start_on_empty_file) {
      if (auto problem = library_file_problem(db_path_)) return ask(std::move(*problem));
    }
    auto state = set_up();
    if (!state) {
      std::fprintf(stderr, "%s\n", state.error().full_text().c_str());
      return ask(diagnose_setup_failure(db_path_, state.error()));
    }
    if (auto theme = db::load_theme((*state)->db_path)) shell_.use_saved_theme(window_theme(*theme));
    begin_first_bootstrap_state(*state);
    states_.manage(std::move(*state));
    if (asked_) shell_.show_web_interface(std::move(note));
  }

 private:
  void ask(StartupProblem problem) {
    asked_ = true;
    shell_.show_notice_page(startup_notice_page(problem), [this, problem](const std::string& choice) {
      if (choice == kChoiceQuit) return shell_.close_window();
      std::string note;
      if (choice == kChoiceKeepAside) {
        auto kept = keep_library_aside(problem.db_path);
        if (!kept) return ask({StartupProblemKind::unwritable, problem.db_path, kept.error().full_text()});
        note = "The old library file was kept as " + kept->filename().string() + ".";
      }
      attempt(choice == kChoiceStartNew, std::move(note));
    });
  }

  // The first attempt takes up the store's part where it was begun early.
  Result<std::shared_ptr<AppState>> set_up() {
    std::optional<EarlyStore> early = std::exchange(early_store_, std::nullopt);
    if (early) input_.bootstrap_prefetch = std::move(early->prefetch);
    auto db_path = early ? early->prepared.wait() : prepare_store(input_.store);
    auto state = db_path ? initialize_app(input_, *db_path) : fail(std::move(db_path.error()));
    // A state begun over a file the user may now put aside is never shown.
    if (!state) input_.bootstrap_prefetch.reset();
    return state;
  }

  shell::Shell& shell_;
  ManagedState& states_;
  SetupInput input_;
  std::filesystem::path db_path_;
  std::optional<EarlyStore> early_store_;
  bool asked_ = false;
};

struct Options {
  bool automation = false;  // let WebDriver drive the window (end-to-end tests)
  bool version = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) options.version = true;
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

}  // namespace

int run(int argc, char** argv, const info::ServiceEndpoints& services) {
  const Options options = parse_options(argc, argv);
  if (options.version) {
    std::printf("dusklane %s\n", kAppVersion);
    return 0;
  }
  memory::return_large_blocks_when_freed();
  // Before any thread starts: it sets the environment the web process inherits.
  shell::choose_web_painting();
  memory::pace_page_garbage_collection();
  signal(SIGPIPE, SIG_IGN);
  // Start-up goes on without the handler if it cannot be installed.
  (void)shell::install_termination_handler(handle_termination_signal);

  const char* user_data_dir = g_get_user_data_dir();
  const StoreInput store{user_data_dir ? user_data_dir : "", std::string(kAppIdentifier), kLegacyAppIdentifiers};
  auto early_store = begin_early_store(store);

  const AppContext context = build_context_on_startup_thread();
  // The window's WM_CLASS and application id name the desktop entry: the
  // name before GTK starts, the class after (starting sets it from the name).
  g_set_prgname(context.identifier.c_str());
  auto shell = shell::Shell::create({context.window.title, context.window.width, context.window.height,
                                     "/" + context.window.page, context.window_icon, options.automation,
                                     context.files});
  if (!shell) fatal("error while building the application: " + error_text(shell.error()));
  gdk_set_program_class(context.identifier.c_str());

  const AppHandle app((*shell)->events(), context.version);
  // Commands may still run on other threads while the process ends, so the
  // registry and the bridge are never destroyed.
  auto& states = *new ManagedState;
  const auto& bridge = *new CommandBridge(command_table(services), states);
  (*shell)->set_command_handler(
      [&bridge, &app](shell::ShellCall& call) { return dispatch_page_call(bridge, app, call); });
  (*shell)->set_page_load_handler([&states] {
    if (auto state = states.get()) begin_first_bootstrap_state(std::move(state));
  });

  // The window opens first; calls from its page are taken only once the
  // loop runs, after the state is registered.
  (*shell)->open_main_window();
  Startup startup(**shell, states, {store, app, nullptr}, std::move(early_store));
  startup.attempt();

  (*shell)->run([&states](shell::RunEvent event) { handle_run_event(states, event); });
  // Closed while the library could not be opened: the program did not run.
  end_process(states.get() ? 0 : 1);
}

}  // namespace dusklane
