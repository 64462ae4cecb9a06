/*
 * Fills the playback code's table of server callbacks for a build without a server client. Three
 * callbacks fail with the same text, while the credentials one succeeds with no value.
 */
#include "app/server_playback.hpp"

namespace dusklane {
namespace {

constexpr const char* kNoServerClient = "The library server client is not available in this build";

}  // namespace

const mpv::ServerPlayback& server_playback() {
  // Built on the first call, which C++ makes thread-safe, and kept until exit, so callers may hold
  // the reference.
  static const mpv::ServerPlayback playback{
      [](const AppSettings&, const std::filesystem::path&, const std::vector<std::string>&)
          -> mpv::Answer<std::vector<std::string>> { return std::unexpected(kNoServerClient); },
      [](const AppSettings&, const std::filesystem::path&, const std::string&) -> mpv::Answer<std::string> {
        return std::unexpected(kNoServerClient);
      },
      [](const AppSettings&, bool) -> mpv::Answer<std::optional<std::pair<std::string, std::string>>> {
        // Outside server mode there is nothing to bind.
        return std::nullopt;
      },
      [](const AppSettings&, const std::string&) -> mpv::Answer<std::optional<float>> {
        return std::unexpected(kNoServerClient);
      },
  };
  return playback;
}

}  // namespace dusklane
