#pragma once

// How a change the page waits for reaches the server and comes back. The
// change is sent; once the server accepted it the whole library is loaded
// again, cached (unless a load started later was stored first) and answered.
// A change the server refused answers its error and changes nothing here.
//
// A change the server saved but whose reload failed is still a saved change:
// it answers the cached library with the change shown (`echo`) and tells the
// page, in a notice naming the reload's failure, that it was saved, so a
// retry never repeats it (a second playlist of the same name).

#include <filesystem>
#include <functional>
#include <memory>

#include "models/bootstrap.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "server/backend_access.hpp"
#include "server/edit_target.hpp"

namespace dusklane::server {

struct EditContext {
  const std::filesystem::path& db_path;
  const AppSettings& settings;
  const LoadCoordination& loads;
  // The program's own clients when none are given.
  std::shared_ptr<const EditClients> clients;
};

using SendChange = std::function<Status(const EditTarget&)>;
using EchoChange = std::function<void(BootstrapPayload&)>;

// A change with no library to answer (a play record).
Result<void> run_backend_change(const EditContext& context, const SendChange& send);

Result<BootstrapPayload> run_blocking_edit(const EditContext& context, const SendChange& send, const EchoChange& echo);

// When the cached copy of a loaded library is written: before it is
// answered (a failed write is the answer), or after (an edit the server
// already saved answers at once).
enum class CacheWrite { before_answer, after_answer };

// Stores a library loaded after `ticket` was taken as the cached one, unless
// a later load was stored first; then answers what that later load stored.
Result<BootstrapPayload> store_newest_library(const std::filesystem::path& db_path, const AppSettings& settings,
                                              const LoadCoordination& loads, std::uint64_t ticket,
                                              BootstrapPayload library, CacheWrite when);

// The order the loads of `loads` share (a private one when none is shared).
LibraryLoadOrder& load_order(const LoadCoordination& loads);

}  // namespace dusklane::server
