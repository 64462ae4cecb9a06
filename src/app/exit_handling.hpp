#pragma once

#include "app/managed_state.hpp"
#include "shell/shell.hpp"

namespace dusklane {

// Reacts to the loop's exit request and exit: shuts the player controller
// down (unless its lock is poisoned) and ends every player this program
// started. Runs twice on a normal close; the second pass finds nothing.
void handle_run_event(const ManagedState& states, shell::RunEvent event);

// Body of the termination-signal thread before the process exits with 0:
// ends the players without touching the player lock.
void handle_termination_signal();

}  // namespace dusklane
