// Feeds arbitrary text to the JSON reader and the record readers.
//
// The first byte picks what to read (a letter from kKinds, else any byte
// modulo their number); the rest is the JSON text. Besides crashes, hangs
// and leaks, it checks that
//   - a failed read always explains itself,
//   - text and a parsed tree of the same text are read alike,
//   - whatever was read writes back to text that reads the same again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"
#include "models/bootstrap.hpp"
#include "models/collection.hpp"
#include "models/enums.hpp"
#include "models/info.hpp"
#include "models/library.hpp"
#include "models/playback.hpp"
#include "models/playlist.hpp"
#include "models/settings.hpp"
#include "selected_check.hpp"

namespace {

using namespace dusklane;
using namespace dusklane::json;

[[noreturn]] void broken() { std::abort(); }

template <class T>
bool read_text(std::string_view text, T& out, std::string& fault) {
  TextReader reader(text);
  if (Codec<T>::read(reader, out) && reader.finish()) return true;
  fault = reader.fault().text();
  return false;
}

template <class T>
std::string write(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return w.take();
}

template <class T>
void check(std::string_view text) {
  T from_text{};
  std::string fault;
  const bool text_ok = read_text(text, from_text, fault);
  if (!text_ok && fault.empty()) broken();

  Value tree;
  std::string tree_fault;
  if (read_text(text, tree, tree_fault)) {
    T from_tree{};
    ValueReader reader(tree);
    const bool tree_ok = Codec<T>::read(reader, from_tree);
    if (tree_ok != text_ok) broken();
    if (!tree_ok && reader.fault().text().empty()) broken();
    if (text_ok && !(from_tree == from_text)) broken();
    Value again;
    if (!read_text(write(tree), again, tree_fault) || !(again == tree)) broken();
  }

  if (text_ok) {
    // Written text reads back to the same text. The one value that cannot
    // come back is a float too large for its width (1e39 for an f32), which
    // reads as infinite and is written null.
    const std::string written = write(from_text);
    T again{};
    if (read_text(written, again, fault)) {
      if (write(again) != written) broken();
    } else if (written.find("null") == std::string::npos) {
      broken();
    }
  }
}

using fuzz::Check;
constexpr std::string_view kKinds = "abcdefghijklmnopq";
constexpr Check kChecks[] = {
    check<Value>,                          // a
    check<BootstrapPayload>,               // b
    check<AppSettings>,                    // c
    check<Track>,                          // d
    check<LibraryData>,                    // e
    check<SavedPlaylist>,                  // f
    check<SavedPlaylistRule>,              // g
    check<PlaybackSession>,                // h
    check<ThemeMode>,                      // i
    check<CollectionItem>,                 // j
    check<CollectionItemPayload>,          // k
    check<CollectionItemsResponse>,        // l
    check<CollectionBarcodeLookupResult>,  // m
    check<LibraryChangeState>,             // n
    check<std::vector<AudioDevice>>,       // o
    check<NowPlayingMetadata>,             // p
    check<std::optional<ArtistImage>>,     // q
};
static_assert(std::size(kChecks) == kKinds.size());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::run_selected_check(kKinds, kChecks, data, size);
}
