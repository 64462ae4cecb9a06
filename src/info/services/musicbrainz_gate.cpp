#include "info/services/musicbrainz_gate.hpp"

#include <thread>

namespace dusklane::info {
namespace {

using Clock = std::chrono::steady_clock;

runtime::Limiter& gate() {
  static runtime::Limiter limiter;
  return limiter;
}

// Written and read only by the pass holder.
Clock::time_point& last_return() {
  static Clock::time_point time = Clock::time_point::min();
  return time;
}

}  // namespace

MusicBrainzPass::~MusicBrainzPass() {
  // A moved-from pass has already handed its duty on.
  if (held_) last_return() = Clock::now();
}

MusicBrainzPass musicbrainz_pass() {
  runtime::Limiter::Permit permit = gate().acquire();
  const Clock::time_point last = last_return();
  if (last != Clock::time_point::min()) std::this_thread::sleep_until(last + kMusicBrainzSpacing);
  return MusicBrainzPass(std::move(permit));
}

}  // namespace dusklane::info
