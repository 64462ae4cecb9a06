#pragma once

#include <vector>

#include "app/command_bridge.hpp"

namespace dusklane {

// Every command the page may call, with its run mode and arguments.
std::vector<CommandSpec> command_table();

}  // namespace dusklane
