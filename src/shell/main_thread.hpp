#pragma once

#include <functional>

namespace dusklane::shell {

// Runs `task` on the GTK main context: at once when the caller already owns
// it, otherwise from the main loop. Safe to call from any thread.
void run_on_main_thread(std::move_only_function<void()> task);

}  // namespace dusklane::shell
