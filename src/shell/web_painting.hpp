#pragma once

#include <filesystem>

namespace dusklane::shell {

// Whether `dri_dir` holds a render node (renderD*): a GPU the web view can
// paint with.
bool has_gpu_render_node(const std::filesystem::path& dri_dir);

// Without a render node, WebKit's GPU painting runs on Mesa's software
// rasteriser: slower than Skia painting on the CPU for a page this size, and
// its painting threads have crashed the web process there; compositing
// the page's layers there keeps about 100 MiB more in the web process. Picks
// CPU painting without compositing in that case, unless the user chose
// either way. Call before any thread that reads the environment starts and
// before the web view exists.
void choose_web_painting(const std::filesystem::path& dri_dir = "/dev/dri");

// Whether the web view draws without compositing layers, as chosen above or
// by the user.
bool draws_without_compositing();

// Overlay scrollbars show on every scroll or change of the page's height and
// fade out a few seconds later, and every frame of that fade composites the
// whole window again: on the software rasteriser, several cores for seconds
// after each scroll. Without a render node the window gets classic
// scrollbars, which are drawn once. Call after GTK is initialised.
void choose_scrollbars(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace dusklane::shell
