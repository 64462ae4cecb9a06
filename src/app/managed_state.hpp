#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "app/app_state.hpp"

namespace dusklane {

// Where the setup step registers AppState and commands find it.
class ManagedState {
 public:
  void manage(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  std::shared_ptr<AppState> get() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;
};

}  // namespace dusklane
