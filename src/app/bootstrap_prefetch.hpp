#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "db/change_watch.hpp"
#include "models/bootstrap.hpp"
#include "platform/runtime.hpp"

namespace dusklane {

// The page's first library state, begun on the worker pool as soon as the
// program's state is set up: a large library then loads while the web
// process starts and the page's scripts load, and is ready, or nearly, when
// the page asks for it. It is handed over only if nothing was committed to
// the store since it began; otherwise the page's request loads afresh.
class BootstrapPrefetch {
 public:
  using Load = std::function<TextResult<AppBootstrapState>()>;

  // Starts `load` for the store at `db_path`, unless a state begun before
  // is still to be taken: that one is as good, and further along.
  void begin(const std::filesystem::path& db_path, Load load);

  // Waits for the state begun last and hands it over once; none when there
  // is none, when it failed, or when the store changed since it began.
  std::optional<AppBootstrapState> take();

 private:
  struct Loaded {
    db::ChangeWatch watch;  // opened before the load began
    AppBootstrapState state;
  };
  std::mutex mutex_;
  std::optional<runtime::TaskHandle<std::optional<Loaded>>> pending_;
};

}  // namespace dusklane
