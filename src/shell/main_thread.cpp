/*
 * Moves a task to the heap because GLib passes callbacks a plain pointer; the destroy callback
 * deletes it after its one run.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace dusklane::shell {

void run_on_main_thread(std::move_only_function<void()> task) {
  auto* heap_task = new std::move_only_function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::move_only_function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<std::move_only_function<void()>*>(data); });
}

}  // namespace dusklane::shell
