/*
 * Stops the player processes on loop exit or a termination signal, and ends the process itself.
 */
#include "app/exit_handling.hpp"

#include <cstdio>
#include <cstdlib>

#include "db/backend_cache.hpp"
#include "mpv/process_registry.hpp"

namespace dusklane {

void handle_run_event(const ManagedState& states, shell::RunEvent) {
  if (auto state = states.get()) {
    if (auto player = state->mpv.lock()) (*player)->shutdown();
  }
  // Outside the state check, so it also runs when no state was ever registered.
  mpv::kill_all_mpv();
}

void handle_termination_signal() { mpv::kill_all_mpv(); }

void end_process(int status) {
  db::wait_for_backend_bootstrap_cache_writes();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace dusklane
