/*
 * Checks a device directory for a GPU render node and, when there is none, sets WebKit environment
 * defaults and a GTK setting for drawing without a GPU. One short scan decides both choices.
 */
#include "shell/web_painting.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace dusklane::shell {
namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
}  // namespace

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // A missing or unreadable directory sets `error`, which ends the loop and counts as no render
  // node.
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void choose_web_painting(const std::filesystem::path& dri_dir) {
  if (has_gpu_render_node(dri_dir)) return;
  for (const char* variable : {kCpuPainting, kNoCompositing}) ::setenv(variable, "1", /*overwrite=*/0);
}

bool draws_without_compositing() {
  const char* choice = std::getenv(kNoCompositing);
  // An empty value still counts as no compositing; "0" is the one value that leaves it on.
  return choice != nullptr && std::string_view(choice) != "0";
}

void choose_scrollbars(const std::filesystem::path& dri_dir) {
  if (!has_gpu_render_node(dri_dir)) g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
}

}  // namespace dusklane::shell
