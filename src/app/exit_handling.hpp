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

// Ends the process with `status` once the window has closed. Commands and
// background work may still run on other threads then, and they use what
// function-local statics hold (the secret store, write locks, queues), so
// no destructor of those runs: the process ends as a killed one would,
// which every store write is made to survive. A cached library copy still
// being written is waited for, and the standard streams are flushed.
[[noreturn]] void end_process(int status);

}  // namespace dusklane
