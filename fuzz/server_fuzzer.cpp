// Feeds arbitrary text to the library server's address rules and answer
// readers.
//
// The first byte picks the check ("u" for the address, a letter from kKinds
// for a reader, else any byte modulo their number); the rest is the input.
// Besides crashes, hangs and leaks, it checks that
//   - a normalised address is an origin that normalises to itself, and uses
//     plain http only for a local host;
//   - a refused address never quotes what it typed before its last "@";
//   - a failed read always explains itself, and text and a parsed tree of
//     the same text are read alike;
//   - a bootstrap read through the records of an earlier read is read as a
//     plain read reads it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "net/url.hpp"
#include "server/backend_url.hpp"
#include "server/library_records.hpp"
#include "server/status_records.hpp"
#include "selected_check.hpp"

namespace {

using namespace dusklane;

[[noreturn]] void broken() { std::abort(); }

void check_address(std::string_view typed) {
  const auto origin = server::normalize_backend_url(typed);
  if (!origin) {
    const std::string& message = origin.error().outermost();
    if (message.empty()) broken();
    const std::size_t separator = typed.find("://");
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
    const std::size_t at = typed.rfind('@');
    if (at != std::string_view::npos && at > start) {
      // The mask itself is "***@"; text holding "*" could look like it.
      const std::string before_at(typed.substr(start, at - start + 1));
      if (before_at.size() > 1 && before_at.find('*') == std::string::npos &&
          message.find(before_at) != std::string::npos) {
        broken();
      }
    }
    return;
  }
  const auto again = server::normalize_backend_url(*origin);
  if (!again || *again != *origin) broken();
  auto url = net::Url::parse(*origin);
  if (!url || url->origin() != *origin || !url->username().empty() || !url->password().empty()) broken();
  if (url->scheme() == "http" && !server::is_local_backend_host(url->hostname())) broken();
}

template <class T>
void check_reader(std::string_view text) {
  const auto from_text = json::from_json_text<T>(text);
  if (!from_text && from_text.error().outermost().empty()) broken();
  const auto tree = json::parse(text);
  if (!tree) return;
  const auto from_tree = json::from_value<T>(*tree);
  if (from_tree.has_value() != from_text.has_value()) broken();
  if (from_text && !(*from_tree == *from_text)) broken();
}

// A bootstrap read again through the records of a first read of the same
// text reads as a plain read does: the same value, or the same fault.
void check_reused_bootstrap(std::string_view text) {
  const auto plain = json::from_json_text<server::RawDesktopBootstrap>(text);
  const auto through = [&](const server::TrackTexts* before, server::TrackTexts& after) {
    server::RawDesktopBootstrap start;
    start.library.tracks.before = before;
    start.library.tracks.after = &after;
    return json::from_json_text(text, std::move(start));
  };
  server::TrackTexts first, second;
  (void)through(nullptr, first);
  const auto again = through(&first, second);
  if (again.has_value() != plain.has_value()) broken();
  if (plain && !(*again == *plain)) broken();
  if (!plain && again.error().full_text() != plain.error().full_text()) broken();
}

void check_session_answer(std::string_view text) {
  const auto session = server::read_playback_session_response(text);
  if (!session && session.error().outermost().empty()) broken();
}

using fuzz::Check;
constexpr std::string_view kKinds = "uabcdefghijsr";
constexpr Check kChecks[] = {
    check_address,                                         // u
    check_reader<server::RawDesktopBootstrap>,             // a
    check_reader<std::vector<server::RawSubsonicAlbum>>,   // b
    check_reader<server::RawAlbumDetailPayload>,           // c
    check_reader<std::vector<server::RawSubsonicArtist>>,  // d
    check_reader<server::RawArtistDetailPayload>,          // e
    check_reader<server::RawTrackGain>,                    // f
    check_reader<server::RawTessanStatusResponse>,         // g
    check_reader<server::RawTessanPlaybackSession>,        // h
    check_reader<server::RawTessanBackendImportSummary>,   // i
    check_reader<server::RawSubsonicTrack>,                // j
    check_session_answer,                                  // s
    check_reused_bootstrap,                                // r
};
static_assert(std::size(kChecks) == kKinds.size());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::run_selected_check(kKinds, kChecks, data, size);
}
