/*
 * Sends one change to the server and, for an edit that answers a library, loads the library again
 * and caches it. run_blocking_edit sends first, then takes a ticket from the load order, reloads,
 * and hands ticket and library to store_newest_library, which answers the cached copy when a later
 * load got there first. run_backend_change stops after the send. The load order is the state that
 * concurrent loads share.
 */
#include "server/blocking_edits.hpp"

#include "server/edit_notices.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {
namespace {

Result<std::shared_ptr<const EditClients>> clients_of(const EditContext& context) {
  if (context.clients) return context.clients;
  return std::make_shared<const EditClients>(TRY(default_edit_clients()));
}

// The change is already on the server, so this answers an error only when there is no cached
// library to show, and even that error says the change was saved.
Result<BootstrapPayload> saved_without_reload(const EditContext& context, const Error& reload_failure,
                                              const EchoChange& echo) {
  const std::string message = "Saved on the Tessan backend, but the library could not be reloaded: " +
                              error_text(reload_failure);
  auto cached = load_cached_backend_bootstrap_state(context.db_path, context.settings);
  if (!cached) return fail(message);
  // An edit may come without an echo, and calling an empty std::function throws.
  if (echo) echo(cached->bootstrap);
  send_edit_notice(message, false);
  return std::move(cached->bootstrap);
}

}  // namespace

LibraryLoadOrder& load_order(const LoadCoordination& loads) {
  // One static object serves all callers without a shared order, so a ticket from begin() is later
  // judged by the order that gave it.
  static LibraryLoadOrder unshared;
  return loads.order ? *loads.order : unshared;
}

Result<BootstrapPayload> store_newest_library(const std::filesystem::path& db_path, const AppSettings& settings,
                                              const LoadCoordination& loads, std::uint64_t ticket,
                                              BootstrapPayload library, CacheWrite when) {
  const bool waiting = loads.session_change_waiting && loads.session_change_waiting();
  Result<BootstrapPayload> stored = fail("");
  // Queued writes keep the order in which they are queued here.
  const bool newest = load_order(loads).store_if_newest(ticket, [&] {
    stored = when == CacheWrite::after_answer ? finalize_answer_then_cache(db_path, std::move(library), waiting)
                                              : finalize_loaded_backend_bootstrap(db_path, std::move(library), waiting);
  });
  if (newest) return stored;
  if (auto cached = load_cached_backend_bootstrap_state(db_path, settings)) return std::move(cached->bootstrap);
  return fail("Failed to read backend bootstrap cache");
}

Result<void> run_backend_change(const EditContext& context, const SendChange& send) {
  const auto clients = TRY(clients_of(context));
  const EditTarget target = TRY(EditTarget::open(context.settings, *clients));
  return send(target);
}

Result<BootstrapPayload> run_blocking_edit(const EditContext& context, const SendChange& send, const EchoChange& echo) {
  const auto clients = TRY(clients_of(context));
  const EditTarget target = TRY(EditTarget::open(context.settings, *clients, context.loads.reuse.get()));
  TRY(send(target));
  // Taken after the send: a load begun before the change holds an earlier ticket and cannot
  // replace this one in the cache.
  const std::uint64_t ticket = load_order(context.loads).begin();
  auto reloaded = target.reload();
  if (!reloaded) return saved_without_reload(context, reloaded.error(), echo);
  return store_newest_library(context.db_path, context.settings, context.loads, ticket, std::move(*reloaded),
                              CacheWrite::after_answer);
}

}  // namespace dusklane::server
