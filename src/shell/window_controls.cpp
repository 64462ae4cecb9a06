/*
 * Carries out the window operations a page asks for and tracks whether the window is light or
 * dark. perform() maps a name to a GTK query or change and answers through the reply. The theme
 * comes from an explicit choice if there is one, otherwise from the desktop's settings. Both
 * set_theme() and the settings signals end in refresh_theme(), which calls the callback just when
 * the result differs from the last one.
 */
#include "shell/window_controls.hpp"

#include <cmath>
#include <string>

#include "shell/glib_handles.hpp"
#include "json/json.hpp"

namespace dusklane::shell {
namespace {

std::string json_bool(bool value) { return value ? "true" : "false"; }

bool theme_name_is_dark(const std::string& name) {
  // Lower-casing first lets "Adwaita-dark" and "Adwaita:Dark" both match.
  const auto lower = take_gchar(g_ascii_strdown(name.c_str(), -1));
  return lower.ends_with("-dark") || lower.ends_with(":dark");
}

}  // namespace

std::string_view theme_name(Theme theme) { return theme == Theme::dark ? "dark" : "light"; }

WindowControls::WindowControls(GtkWindow* window, std::function<void(Theme)> on_theme_changed)
    : window_(window),
      settings_(gtk_widget_get_settings(GTK_WIDGET(window))),
      on_theme_changed_(std::move(on_theme_changed)) {
  gboolean prefer_dark = FALSE;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  // Saved before set_theme() can overwrite the property, so that dropping a chosen theme can
  // restore it.
  initial_prefer_dark_ = prefer_dark;
  // theme() reads initial_prefer_dark_, so this must follow it. Setting it before the signals are
  // connected gives the first notification a true value to compare with.
  last_theme_ = theme();
  g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_settings_changed), this);
  g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_settings_changed), this);
}

// The handlers hold a raw `this`, and the settings object can outlive this one.
WindowControls::~WindowControls() { g_signal_handlers_disconnect_by_data(settings_, this); }

void WindowControls::perform(std::string_view name, const PageMessage& message, PageReply reply) {
  // GTK counts window sizes in logical pixels. innerSize answers in device pixels: 800 by 600 at
  // scale 2 is reported as 1600 by 1200.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (name == "innerSize") {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    reply.resolve_json("{\"width\":" + std::to_string(width * scale) + ",\"height\":" + std::to_string(height * scale) +
                       "}");
  } else if (name == "scaleFactor") {
    reply.resolve_json(std::to_string(scale));
  } else if (name == "isResizable") {
    reply.resolve_json(json_bool(gtk_window_get_resizable(window_)));
  } else if (name == "isAlwaysOnTop") {
    // Reports the last value set through setAlwaysOnTop, not what the window manager made of it.
    reply.resolve_json(json_bool(always_on_top_));
  } else if (name == "theme") {
    reply.resolve_json(json::to_json(std::string(theme_name(theme()))));
  } else if (name == "setSize") {
    const double width = message.number("width");
    const double height = message.number("height");
    // NaN compares false with everything, so the `< 1` tests alone would let it through.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) {
      reply.reject("Window size must be two positive numbers");
      return;
    }
    set_size(width, height, message.flag("logical"));
    reply.resolve_json("null");
  } else if (name == "setResizable") {
    set_resizable(message.flag("value"));
    reply.resolve_json("null");
  } else if (name == "setAlwaysOnTop") {
    always_on_top_ = message.flag("value");
    gtk_window_set_keep_above(window_, always_on_top_);
    reply.resolve_json("null");
  } else if (name == "setTheme") {
    // A missing theme is treated like an empty one: back to following the desktop.
    const auto requested = message.text("theme").value_or("");
    if (requested == "light") {
      set_theme(Theme::light);
    } else if (requested == "dark") {
      set_theme(Theme::dark);
    } else if (requested.empty()) {
      set_theme(std::nullopt);
    } else {
      reply.reject("Unknown window theme " + requested);
      return;
    }
    reply.resolve_json("null");
  } else if (name == "startDragging") {
    start_dragging();
    reply.resolve_json("null");
  } else {
    reply.reject("Window operation " + std::string(name) + " is not allowed");
  }
}

void WindowControls::set_size(double width, double height, bool logical) {
  const double scale = logical ? 1.0 : gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // Device pixels are divided by the scale and rounded: 1601 at scale 2 is 800.5 and becomes 801.
  // The lower bound matters when a small size rounds to 0, such as 1 at scale 3.
  const int w = std::max(1, static_cast<int>(std::lround(width / scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height / scale)));
  // A window that is not resizable keeps the size it requests.
  if (!gtk_window_get_resizable(window_)) gtk_widget_set_size_request(GTK_WIDGET(window_), w, h);
  gtk_window_resize(window_, w, h);
}

void WindowControls::set_resizable(bool resizable) {
  if (resizable == static_cast<bool>(gtk_window_get_resizable(window_))) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (resizable) {
    // Clears the fixed size request, which would otherwise remain the smallest size the user could
    // shrink to. The resize below then keeps the current size.
    gtk_widget_set_size_request(GTK_WIDGET(window_), -1, -1);
    gtk_window_set_resizable(window_, TRUE);
    gtk_window_resize(window_, width, height);
  } else {
    // GTK shrinks a window that is not resizable to its requested size, so the current size is
    // requested before the switch.
    gtk_widget_set_size_request(GTK_WIDGET(window_), width, height);
    gtk_window_set_resizable(window_, FALSE);
  }
}

void WindowControls::set_theme(std::optional<Theme> theme) {
  chosen_theme_ = theme;
  const bool prefer_dark = theme ? *theme == Theme::dark : initial_prefer_dark_;
  // g_object_set emits the notify signal before it returns. The flag makes on_settings_changed()
  // skip it, leaving one refresh below, after the property is set.
  applying_theme_ = true;
  g_object_set(settings_, "gtk-application-prefer-dark-theme", prefer_dark, nullptr);
  applying_theme_ = false;
  refresh_theme();
}

void WindowControls::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a pointer no drag starts, yet perform() still answers "null".
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary mouse button; the position is in root window coordinates, as this call
  // expects.
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

bool WindowControls::system_prefers_dark() const {
  // Uses the saved value because set_theme() overwrites the live property.
  if (initial_prefer_dark_) return true;
  GCharPtr theme_name_text;
  {
    char* name = nullptr;
    g_object_get(settings_, "gtk-theme-name", &name, nullptr);
    // g_object_get returns a newly allocated string, which the GCharPtr now owns.
    theme_name_text.reset(name);
  }
  return theme_name_text && theme_name_is_dark(theme_name_text.get());
}

Theme WindowControls::theme() const {
  if (chosen_theme_) return *chosen_theme_;
  return system_prefers_dark() ? Theme::dark : Theme::light;
}

void WindowControls::refresh_theme() {
  const Theme now = theme();
  if (now == last_theme_) return;
  // Updated before the callback, so a theme change made inside it is compared with the new value.
  last_theme_ = now;
  if (on_theme_changed_) on_theme_changed_(now);
}

void WindowControls::on_settings_changed(GObject*, GParamSpec*, gpointer self) {
  auto* controls = static_cast<WindowControls*>(self);
  if (!controls->applying_theme_) controls->refresh_theme();
}

}  // namespace dusklane::shell
