#pragma once

// MusicBrainz asks every client for at most one request a second. One gate
// serves every module of the program that talks to it: a holder of the pass
// is the only MusicBrainz request in flight, and the next pass is handed out
// no sooner than a second after the previous one was given back, so requests
// reach the service at least a second apart however fast the answers come.
// Waiters are served in the order they came.

#include <chrono>
#include <utility>

#include "platform/runtime.hpp"

namespace dusklane::info {

inline constexpr std::chrono::milliseconds kMusicBrainzSpacing{1000};

class MusicBrainzPass {
 public:
  MusicBrainzPass(MusicBrainzPass&& other) noexcept
      : permit_(std::move(other.permit_)), held_(std::exchange(other.held_, false)) {}
  MusicBrainzPass& operator=(MusicBrainzPass&&) noexcept = delete;
  ~MusicBrainzPass();

 private:
  friend MusicBrainzPass musicbrainz_pass();
  explicit MusicBrainzPass(runtime::Limiter::Permit permit) : permit_(std::move(permit)), held_(true) {}
  runtime::Limiter::Permit permit_;
  bool held_;
};

// Waits for the pass (and for the spacing since the last one).
MusicBrainzPass musicbrainz_pass();

}  // namespace dusklane::info
