#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_message.hpp"
#include "shell/page_reply.hpp"

namespace dusklane::shell {

enum class Theme { light, dark };

// The window operations the page may use: size, scale, resizable, always on
// top, theme and drag-moving. Lives on the GTK main thread.
class WindowControls {
 public:
  // `on_theme_changed` is told the window's theme whenever it changes.
  WindowControls(GtkWindow* window, std::function<void(Theme)> on_theme_changed);
  ~WindowControls();
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  // Performs the operation named `name` and answers it. An unknown name is
  // refused.
  void perform(std::string_view name, const PageMessage& message, PageReply reply);

  Theme theme() const;
  // Chooses the window's theme; none follows the desktop.
  void set_theme(std::optional<Theme> theme);

 private:
  void set_size(double width, double height, bool logical);
  void set_resizable(bool resizable);
  void start_dragging();
  void refresh_theme();
  bool system_prefers_dark() const;
  static void on_settings_changed(GObject*, GParamSpec*, gpointer self);

  GtkWindow* window_;
  GtkSettings* settings_;
  std::function<void(Theme)> on_theme_changed_;
  bool always_on_top_ = false;
  bool initial_prefer_dark_ = false;
  std::optional<Theme> chosen_theme_;  // none: follow the desktop
  Theme last_theme_ = Theme::light;
  bool applying_theme_ = false;
};

std::string_view theme_name(Theme theme);

}  // namespace dusklane::shell
