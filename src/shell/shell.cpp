/*
 * Runs one GTK window around one WebKit view and carries calls and answers between the page and
 * the program. The signal callbacks receive the Impl pointer as user data and pass on to its
 * methods. A page message goes through on_message and handle_message to route, which picks who
 * answers it; the answer comes back through the PageReply built by reply_through, which returns to
 * the main thread to deliver it. Widgets exist from build_view until on_destroy, so code that can
 * run outside that span checks for null. What replies and events need beyond one call is held by
 * shared_ptr.
 */
#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <utility>

#include "shell/file_dialog.hpp"
#include "shell/glib_handles.hpp"
#include "json/json.hpp"
#include "platform/memory_settings.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_message.hpp"
#include "shell/page_recovery.hpp"
#include "shell/page_shim.hpp"
#include "shell/page_target.hpp"
#include "shell/record_deltas.hpp"
#include "shell/web_painting.hpp"
#include "shell/web_scheme.hpp"
#include "shell/window_controls.hpp"

namespace dusklane::shell {

// Signal handlers hold the raw address of this object, so it must not move while they are
// connected; Shell keeps it behind a unique_ptr for its whole life.
struct Shell::Impl {
  ShellOptions options;
  // context, content and theme_script are references owned here and released in ~Shell. window and
  // view belong to GTK and are only borrowed: on_destroy sets both to null.
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitUserScript* theme_script = nullptr;  // marks each new page with the window's theme
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<WindowControls> controls;
  std::shared_ptr<PageTarget> target = std::make_shared<PageTarget>();
  // Shared by the web scheme and by replies still on their way: a reply puts a long text in, and
  // the page fetches it through the scheme.
  std::shared_ptr<AnswerStore> answers = std::make_shared<AnswerStore>();
  std::shared_ptr<RecordDeltas> record_deltas;
  CommandHandler handler;
  std::function<void()> on_page_load;
  std::function<void(RunEvent)> on_run_event;
  // While set, this is the page build_view opens, and route accepts "notice" calls; without it
  // they are rejected.
  std::optional<NoticePage> notice;
  std::function<void(const std::string&)> on_notice_choice;
  std::string pending_note;  // shown over the web interface once it has loaded
  // When the page was last loaded again after its process ended.
  std::optional<std::chrono::steady_clock::time_point> recovered_at;

  void build_view();
  void load(std::string_view path);
  bool showing(std::string_view path) const;
  void recover_page(WebKitWebProcessTerminationReason reason);
  void mark_pages_with_theme(Theme theme);
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void route(const PageMessage& message, PageReply reply);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
};

namespace {

// The web view keeps its own storage (the page's local storage, its caches)
// in folders of this name under the user's data and cache folders, where it
// always had them. Left to choose, it names them after the program name,
// which is the application identifier: that is the app data directory.
constexpr const char* kWebStorageFolder = "dusklane";

// A window drawn without compositing draws no backdrop blur; the page gives
// its frosted panels a solid ground when its root element says so.
constexpr const char* kNoCompositingMark = "document.documentElement.dataset.compositing = 'off';";

// A script run in each new top-level page before the page's own.
WebKitUserScript* new_document_start_script(const char* source) {
  // The two null lists set no limit on which addresses the script runs for. The caller owns the
  // returned reference.
  return webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// The content manager takes its own reference, so the one made here is dropped at once.
void add_document_start_script(WebKitUserContentManager* content, const char* source) {
  WebKitUserScript* script = new_document_start_script(source);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Answers from this size on are fetched by the page (see AnswerStore): a
// script string of a whole library costs a long stall.
constexpr std::size_t kFetchedAnswerSize = 64 * 1024;

// The record list a page call says the page holds (0: none).
std::uint64_t held_list_of(const PageMessage& message) {
  // The range is checked before the cast, because casting a double that does not fit the integer
  // is undefined. The upper bound is 2^53 - 1, up to which a script number holds each integer
  // exactly. So 3 gives 3, while 2.5, -1 and NaN give 0, and the answer is then sent in full.
  const double held = message.number("held");
  return std::isfinite(held) && held >= 1 && held <= 9007199254740991.0 && held == std::floor(held)
             ? static_cast<std::uint64_t>(held)
             : 0;
}

// Sends the answer to the web view's reply object on the main thread.
PageReply reply_through(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<AnswerStore> answers,
                        std::shared_ptr<RecordDeltas> record_deltas, std::uint64_t held_list) {
  // The answer may come long after the message handler has returned, so both objects are kept
  // alive here; the main-thread step below drops these references once the reply is sent.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return PageReply([reply, context, answers = std::move(answers), record_deltas = std::move(record_deltas),
                    held_list](PageAnswer answer) {
    // Stays at its defaults for an error or an answer without records; the empty pointer then
    // keeps the record fields out of the envelope.
    RecordDeltas::Shaped shaped;
    const bool with_records = answer.ok && answer.records != nullptr;
    if (with_records) {
      // The move hands the JsonAnswer part to shape(), so the text must be put back from the
      // result, either whole or as a delta, before its size is looked at.
      shaped = record_deltas->shape(std::move(static_cast<JsonAnswer&>(answer)), held_list);
      answer.text = std::move(shaped.text);
    }
    std::optional<std::string> path;
    // The size is taken after shaping, so a small delta of a huge library still goes inline. A
    // text of 65536 bytes is stored and one of 65535 is not; an error is sent inline at any
    // length.
    if (answer.ok && answer.text.size() >= kFetchedAnswerSize) path = answers->put(answer.text);
    const bool fetched = path.has_value();
    if (fetched) {
      // The long text goes first: moved into, it would keep its buffer for the short path.
      std::string().swap(answer.text);
      answer.text = std::move(*path);
    }
    // Script values and the reply object belong to the main thread, while this function may run on
    // a worker. Everything needed is moved or copied into the closure, as the locals here are gone
    // by the time it runs.
    run_on_main_thread([reply, context, fetched, answer = std::move(answer), records = shaped.pointer,
                        list = shaped.list, base = shaped.base, lines = shaped.lines] {
      JSCValue* envelope = jsc_value_new_object(context, nullptr, nullptr);
      // Setting a property does not take over the caller's reference, so each value is released
      // right after it is set.
      auto set = [&](const char* name, JSCValue* value) {
        jsc_value_object_set_property(envelope, name, value);
        g_object_unref(value);
      };
      set("ok", jsc_value_new_boolean(context, answer.ok));
      // The field name tells the page how to read the text: "error" is a message, "fetch" a path
      // to load the JSON from, and "json" the JSON itself.
      const char* field = !answer.ok ? "error" : fetched ? "fetch" : "json";
      set(field, jsc_value_new_string(context, answer.text.c_str()));
      // A small delta against list 4 that is kept as list 5 arrives as ok, json, records, list = 5
      // and base = 4.
      if (!records.empty()) {
        set("records", jsc_value_new_string(context, records.c_str()));
        set("list", jsc_value_new_number(context, static_cast<double>(list)));
        // Present only for a delta: without it the page has to take the text as the whole answer.
        if (base) set("base", jsc_value_new_number(context, static_cast<double>(*base)));
        if (lines) set("lines", jsc_value_new_boolean(context, TRUE));
      }
      webkit_script_message_reply_return_value(reply, envelope);
      g_object_unref(envelope);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
    // A large answer's text was freed on this worker: hand its pages back,
    // now that the answer is on its way.
    if (with_records) memory::return_free_heap_pages();
  });
}

// A pixbuf over a copy of square RGBA rows; none for an empty or
// non-square picture.
GObjectRef<GdkPixbuf> pixbuf_of(std::span<const std::uint8_t> rgba) {
  // The side is worked out from the byte count and then checked by multiplying back. 4096 bytes
  // give sqrt(1024) = 32, and 32 * 32 * 4 = 4096 is accepted; 4000 bytes give 31.6, rounded to 32,
  // and 4096 does not match, so there is no picture.
  const int side = static_cast<int>(std::lround(std::sqrt(rgba.size() / 4.0)));
  if (side == 0 || static_cast<std::size_t>(side) * side * 4 != rgba.size()) return {};
  // g_bytes_new copies the rows and the pixbuf holds its own reference to that copy, so the
  // caller's span need not outlive this call.
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// A page process that ends again this soon after the page was loaded again
// is not restarted by itself: it would likely keep failing.
constexpr std::chrono::seconds kSettleTime{30};

// A reason not listed here also falls through to the crash text, so the result is never null.
const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the web process used too much memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the web process was ended";
    case WEBKIT_WEB_PROCESS_CRASHED: break;
  }
  return "the web process crashed";
}

// Empty lines are dropped: "a\n\nb\n" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) parts.push_back(line);
  }
  return parts;
}

}  // namespace

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters. The target loses its view first, so that nothing is sent to a dying page, and
// the controls go before the window they were built on. Destroying the window runs on_destroy,
// which still needs impl_. The content manager and the context are released after the view that
// uses them. If the user has already closed the window, the pointer is null and that step is
// skipped.
Shell::~Shell() {
  impl_->target->view = nullptr;
  impl_->controls.reset();
  if (impl_->theme_script) webkit_user_script_unref(impl_->theme_script);
  if (impl_->window) gtk_widget_destroy(impl_->window);
  if (impl_->content) g_object_unref(impl_->content);
  if (impl_->context) g_object_unref(impl_->context);
}

Result<std::unique_ptr<Shell>> Shell::create(ShellOptions options) {
  // gtk_init_check reports a missing display as a result, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) return fail("Unable to open a display");
  choose_scrollbars();
  auto impl = std::make_unique<Impl>();
  impl->record_deltas = std::make_shared<RecordDeltas>();
  impl->options = std::move(options);
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::use_saved_theme(std::optional<Theme> saved) {
  if (!impl_->controls) return;
  impl_->controls->set_theme(saved);
  // The theme is read back from the controls, since `saved` may be none while the script needs a
  // definite theme.
  impl_->mark_pages_with_theme(impl_->controls->theme());
}

void Shell::set_command_handler(CommandHandler handler) { impl_->handler = std::move(handler); }

void Shell::set_page_load_handler(std::function<void()> handler) { impl_->on_page_load = std::move(handler); }

// Hands over the shared target and not the view, so this can be called before build_view has made
// one.
PageEvents Shell::events() const { return PageEvents(impl_->target); }

void Shell::open_main_window() { impl_->build_view(); }

// May be called before open_main_window(): load() then does nothing for want of a view, and
// build_view opens the notice page because `notice` is set.
void Shell::show_notice_page(NoticePage page, std::function<void(const std::string&)> on_choice) {
  impl_->notice = std::move(page);
  impl_->on_notice_choice = std::move(on_choice);
  impl_->load(kNoticePagePath);
}

// The note waits in pending_note until on_load_changed sees the load finish; an empty note also
// clears one that was still waiting.
void Shell::show_web_interface(std::string note) {
  impl_->notice.reset();
  impl_->on_notice_choice = nullptr;
  impl_->pending_note = std::move(note);
  impl_->load(impl_->options.start_path);
}

void Shell::close_window() {
  if (impl_->view) Impl::on_view_close(impl_->view, impl_.get());
}

void Shell::run(std::function<void(RunEvent)> on_run_event) {
  impl_->on_run_event = std::move(on_run_event);
  // Blocks until on_destroy quits the loop, so by the time the exit event is sent the window and
  // view pointers are already null.
  gtk_main();
  if (impl_->on_run_event) impl_->on_run_event(RunEvent::exit);
}

// Builds from the inside out: the context and its scheme, the content manager with its scripts,
// the view that takes both, and then the window and its controls. Loading comes last, so the first
// page already finds the scripts and the message channel in place.
void Shell::Impl::build_view() {
  {
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), kWebStorageFolder, nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), kWebStorageFolder, nullptr);
    // The context keeps its own reference to the data manager, so the local one can end with this
    // block.
    const auto storage = GObjectRef<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
    context = webkit_web_context_new_with_website_data_manager(storage.get());
  }
  register_web_scheme(context, options.files, answers);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content = webkit_user_content_manager_new();
  const std::string channel(kMessageChannel);
  // The null world name means the page's ordinary script world, where its own code runs.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + channel).c_str(), G_CALLBACK(on_message), this);
  // A missing bridge does not stop the start: the window still opens, but the page in it has no
  // way to call the program.
  if (const auto bridge = page_bridge_source(options.files)) {
    add_document_start_script(content, bridge->c_str());
  } else {
    std::fprintf(stderr, "The page bridge is missing from the web files; the page cannot reach the program\n");
  }
  if (draws_without_compositing()) add_document_start_script(content, kNoCompositingMark);

  // These properties can be set only while the view is being constructed, hence g_object_new with
  // all of them at once.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", options.automation, nullptr));
  target->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  if (const auto icon = pixbuf_of(options.icon_rgba)) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

  // A theme change has two audiences: the script marks pages loaded later, and the event tells the
  // page that is open now. The payload must be JSON text, so the name is sent as a quoted JSON
  // string.
  controls = std::make_unique<WindowControls>(GTK_WINDOW(window), [this](Theme theme) {
    mark_pages_with_theme(theme);
    PageEvents(target).emit(std::string(kThemeChangedEvent), json::to_json(std::string(theme_name(theme))));
  });

  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  load(notice ? kNoticePagePath : std::string_view(options.start_path));
}

void Shell::Impl::load(std::string_view path) {
  if (view) webkit_web_view_load_uri(view, (std::string(kPageOrigin) + std::string(path)).c_str());
}

// Compares the whole address, so a query or fragment after the path makes this false, as does
// having no view or no address yet.
bool Shell::Impl::showing(std::string_view path) const {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && std::string_view(uri) == std::string(kPageOrigin) + std::string(path);
}

void Shell::Impl::recover_page(WebKitWebProcessTerminationReason reason) {
  const char* why = termination_text(reason);
  std::fprintf(stderr, "The window's page stopped (%s)\n", why);
  const auto now = std::chrono::steady_clock::now();
  // The second argument is false when the page was never reloaded. With a reload at second 0, a
  // stop at second 20 counts as soon (20 < 30) and one at second 40 does not.
  switch (page_recovery(notice.has_value(), recovered_at && now - *recovered_at < kSettleTime)) {
    case PageRecovery::notice_again:
      load(kNoticePagePath);  // nothing of ours runs in it: it is shown again as it was
      return;
    case PageRecovery::stopped_again:
      std::fprintf(stderr, "It stopped again soon after it was loaded again; it is not loaded by itself\n");
      notice = NoticePage{"The window stopped again",
                          {"Its page stopped again soon after it was loaded again (" + std::string(why) + ").",
                           "Playback and your library are not affected."},
                          {{"reload", "Load again"}, {"quit", "Quit"}}};
      // Clearing on_notice_choice destroys the stored copy of this very function, which works only
      // because route() calls a copy of its own. An id other than "quit" loads the page again and
      // restarts the settle time, so the next stop is measured from this press.
      on_notice_choice = [this](const std::string& choice) {
        if (choice == "quit") return on_view_close(view, this);
        recovered_at = std::chrono::steady_clock::now();
        notice.reset();
        on_notice_choice = nullptr;
        load(options.start_path);
      };
      load(kNoticePagePath);
      return;
    case PageRecovery::reload:
      recovered_at = now;
      pending_note = "The window stopped unexpectedly and was loaded again.";
      load(options.start_path);
      return;
  }
}

// A page loaded later (a reload, a new web process) starts in the theme the
// window has then, before its own scripts run and before it is drawn.
void Shell::Impl::mark_pages_with_theme(Theme theme) {
  // The previous theme script is taken out first, so that a new page runs just one. The reference
  // kept in theme_script is what makes this removal possible. The page already open is not changed
  // here.
  if (theme_script) {
    webkit_user_content_manager_remove_script(content, theme_script);
    webkit_user_script_unref(theme_script);
  }
  const std::string source = "document.documentElement.setAttribute(\"data-theme\", \"" +
                             std::string(theme_name(theme)) + "\");";
  theme_script = new_document_start_script(source.c_str());
  webkit_user_content_manager_add_script(content, theme_script);
}

gboolean Shell::Impl::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self) {
  static_cast<Impl*>(self)->handle_message(message, reply);
  // TRUE says the message is dealt with, though its answer may follow later through the reply that
  // reply_through() holds.
  return TRUE;
}

void Shell::Impl::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply is made before the address check, so that a refused call also gets an answer and the
  // page is not left waiting.
  PageReply answer = reply_through(reply, jsc_value_get_context(message), answers, record_deltas,
                                   held_list_of(PageMessage(message)));
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  // A view that is gone or has no address yet counts as foreign, and the call is refused.
  if (!uri || !is_own_page_uri(uri)) {
    answer.reject("Calls are accepted only from the program's own pages");
    return;
  }
  route(PageMessage(message), std::move(answer));
}

// Each branch hands the reply on or settles it. A "window" call without controls or a "notice"
// call without a notice fails its condition and ends in the rejection at the bottom.
void Shell::Impl::route(const PageMessage& message, PageReply reply) {
  const auto kind = message.text("kind").value_or("");
  const auto name = message.text("name").value_or("");
  if (kind == "invoke") {
    ShellCall call{name, message.text("args"), std::move(reply)};
    // A byte body is marked by having no JSON arguments, even if the page sent some. Any other
    // call without arguments gets "{}", so a handler can tell the two apart by json_args alone.
    if (message.flag("bytes")) call.json_args.reset();
    else if (!call.json_args) call.json_args = "{}";
    // A handler that answers false must leave call.reply unused, since the rejection is sent
    // through it.
    if (!handler || !handler(call)) call.reply.reject("Command " + name + " not found");
  } else if (kind == "window" && controls) {
    controls->perform(name, message, std::move(reply));
  } else if (kind == "notice" && notice && name == "page") {
    reply.resolve_json(notice_page_json(*notice));
  } else if (kind == "notice" && notice && name == "choose") {
    // Settled before the handler runs, because the choice may load another page or destroy the
    // window.
    reply.resolve_json("null");
    // The handler may replace itself (or the page): it runs from a copy.
    if (auto on_choice = on_notice_choice) on_choice(message.text("action").value_or(""));
  } else if (kind == "dialog" && name == "open") {
    OpenDialogRequest request{message.flag("directory"), message.text("title").value_or(""),
                              message.text("filterName").value_or(""),
                              split_lines(message.text("extensions").value_or(""))};
    open_file_dialog(GTK_WINDOW(window), request, std::move(reply));
  } else {
    reply.reject("Operation " + kind + " " + name + " is not allowed");
  }
}

// TRUE means the decision was made here; FALSE leaves the other kinds, such as responses, to
// WebKit's default handling.
gboolean Shell::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without an address is refused like a foreign one.
      if (uri && is_own_page_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The program has one window; links that want another go nowhere.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default: return FALSE;
  }
}

gboolean Shell::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  // Sent while the window still exists. Returning FALSE then lets GTK destroy it, which leads to
  // on_destroy and the end of the loop.
  if (impl->on_run_event) impl->on_run_event(RunEvent::exit_requested);
  return FALSE;  // the window closes
}

void Shell::Impl::on_view_close(WebKitWebView*, gpointer self) {
  // The page (or a WebDriver session) closed the window.
  auto* impl = static_cast<Impl*>(self);
  // gtk_widget_destroy does not raise "delete-event", so the exit request is sent from here;
  // otherwise this way of closing would skip it.
  if (impl->on_run_event) impl->on_run_event(RunEvent::exit_requested);
  if (impl->window) gtk_widget_destroy(impl->window);
}

void Shell::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only our own pages load: navigation elsewhere is refused above.
  auto* impl = static_cast<Impl*>(self);
  // The notice page neither counts as a page load nor uses up the pending note, which stays until
  // the web interface has finished loading.
  if (impl->showing(kNoticePagePath)) return;
  if (event == WEBKIT_LOAD_STARTED && impl->on_page_load) impl->on_page_load();
  if (event == WEBKIT_LOAD_FINISHED && !impl->pending_note.empty()) {
    // The text travels as an argument of the call, never as script text.
    GVariantBuilder arguments;
    // Each key of this dictionary becomes a variable of the function body, so the body reads the
    // note as `text`.
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(impl->pending_note.c_str()));
    const auto body = page_note_body();
    // The length is passed explicitly, so the body need not end in a null character. No callback
    // is given: the result is ignored.
    webkit_web_view_call_async_javascript_function(impl->view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
    // Cleared so that a later reload of the page does not show the same note again.
    impl->pending_note.clear();
  }
}

void Shell::Impl::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<Impl*>(self)->recover_page(reason);
}

void Shell::Impl::on_destroy(GtkWidget*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  // Impl outlives its widgets, so every pointer to them is cleared here; load(), showing() and
  // close_window() rely on these nulls.
  impl->target->view = nullptr;
  impl->controls.reset();
  impl->view = nullptr;
  impl->window = nullptr;
  // ~Shell can also destroy the window when no loop is running, and gtk_main_quit may only be
  // called inside one.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void Shell::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.title.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session asks for a view to drive and gets the one that already exists, as the program has
  // a single window; after the window closes this gives null.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<Impl*>(data)->view;
                   }),
                   impl);
}

}  // namespace dusklane::shell
