/*
 * Opens a change watch on a worker, then runs the load. take() waits for that task and asks the
 * watch, so a failed open, load or check ends as no state.
 */
#include "app/bootstrap_prefetch.hpp"

namespace dusklane {

void BootstrapPrefetch::begin(const std::filesystem::path& db_path, Load load) {
  std::lock_guard lock(mutex_);
  if (pending_) return;
  pending_.emplace(runtime::runtime().workers().spawn([db_path, load = std::move(load)]() -> std::optional<Loaded> {
    auto watch = db::ChangeWatch::open(db_path);
    if (!watch) return std::nullopt;
    auto state = load();
    if (!state) return std::nullopt;
    return Loaded{std::move(*watch), std::move(*state)};
  }));
}

std::optional<AppBootstrapState> BootstrapPrefetch::take() {
  std::optional<runtime::TaskHandle<std::optional<Loaded>>> task;
  {
    // Only the swap is done under the lock; waiting under it would block begin() for the whole
    // load.
    std::lock_guard lock(mutex_);
    task.swap(pending_);
  }
  if (!task) return std::nullopt;
  auto loaded = task->wait();
  if (!loaded) return std::nullopt;
  const auto changed = loaded->watch.changed();
  if (!changed || *changed) return std::nullopt;
  return std::move(loaded->state);
}

}  // namespace dusklane
