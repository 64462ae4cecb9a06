#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dusklane::shell {

// Command answers too large to travel in a script-message reply: the page
// is told their path and fetches them from our scheme, which streams the
// bytes instead of building one script string on the UI thread. They are
// kept as answer_gzip.hpp writes them. Each one is served once; one left
// unfetched (its page went away) expires.
class AnswerStore {
 public:
  static constexpr std::string_view kPathPrefix = "/__answers/";
  static constexpr std::chrono::seconds kLifetime{120};

  // Keeps `json` as answer_gzip.hpp writes it (the same value), and
  // answers the path to fetch it from; none when it cannot be compressed.
  std::optional<std::string> put(std::string_view json);
  // The gzip bytes kept under `path`, removed from the store; none when
  // unknown.
  std::optional<std::string> take(std::string_view path);

 private:
  struct Kept {
    std::chrono::steady_clock::time_point expires;
    std::string gzip;
  };
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, Kept, std::less<>> kept_;
};

}  // namespace dusklane::shell
