#pragma once

#include <vector>

#include "app/command_bridge.hpp"
#include "info/services/endpoints.hpp"

namespace dusklane {

// Every command the page may call, with its run mode and arguments; the
// information commands reach the public metadata services at `endpoints`.
std::vector<CommandSpec> command_table(info::ServiceEndpoints endpoints = info::public_services());

}  // namespace dusklane
