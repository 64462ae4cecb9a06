/*
 * Picks one cover for an audio file and returns it as a data URL labelled with where it came from.
 * The folder is listed once, names found in both tables are ranked and sorted, and the candidates
 * are opened in that order until image_data_url accepts the bytes of one. The file's own tags are
 * parsed only when no sidecar was accepted. A failed listing or sidecar read returns at once
 * through TRY, so the tags are not tried then.
 */
#include "media/cover_finder.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "media/embedded_picture.hpp"
#include "media/image_data.hpp"
#include "media/audio_file.hpp"
#include "platform/text.hpp"

namespace dusklane::media {
namespace fs = std::filesystem;
namespace {

// The position in each table is the rank, so reordering changes which file wins. Entries must be
// lower case, as rank_of compares them with a lowered name.
constexpr std::array<std::string_view, 6> kSidecarStems{"cover", "folder", "front", "album", "albumart", "artwork"};
constexpr std::array<std::string_view, 4> kSidecarExtensions{"jpg", "jpeg", "png", "webp"};

template <std::size_t N>
std::optional<std::size_t> rank_of(const std::array<std::string_view, N>& names, std::string_view name) {
  if (!text::is_valid_utf8(name)) return std::nullopt;
  const std::string lower = text::ascii_lower(name);
  const auto found = std::ranges::find(names, lower);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(std::distance(names.begin(), found));
}

struct Sidecar {
  std::size_t stem_rank;
  std::size_t extension_rank;
  // Counts each directory entry, matching or not. It settles ties such as "cover.jpg" and
  // "Cover.JPG", whose two ranks are equal.
  std::size_t listing_index;
  fs::path path;
};

// Entries whose name is a sidecar name, best first.
Result<std::vector<Sidecar>> sidecars_in(const fs::path& folder) {
  std::vector<Sidecar> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return fail("read_dir failed for " + text::from_utf8_lossy(folder.native()));
  std::size_t index = 0;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error), ++index) {
    if (error) break;
    const std::string name = it->path().filename().native();
    const std::optional<std::string_view> extension = media::path_extension(name);
    if (!extension) continue;
    const std::optional<std::size_t> stem_rank = rank_of(kSidecarStems, media::path_stem(name));
    const std::optional<std::size_t> extension_rank = rank_of(kSidecarExtensions, *extension);
    if (!stem_rank || !extension_rank) continue;
    found.push_back({*stem_rank, *extension_rank, index, it->path()});
  }
  // The stem outweighs the extension: "cover.webp" with ranks (0, 3) sorts before "folder.jpg"
  // with (1, 0).
  std::ranges::sort(found, {},
                    [](const Sidecar& s) { return std::tie(s.stem_rank, s.extension_rank, s.listing_index); });
  return found;
}

Result<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !in.is_open()) return fail("read failed for " + text::from_utf8_lossy(file.native()));
  return bytes;
}

Result<std::optional<CoverArt>> sidecar_cover(const fs::path& folder) {
  for (const Sidecar& sidecar : TRY(sidecars_in(folder))) {
    std::error_code error;
    // A directory that happens to be called "cover.jpg" is passed over here; a symbolic link to a
    // regular file is followed and counts.
    if (!fs::is_regular_file(sidecar.path, error)) continue;
    const std::uintmax_t size = fs::file_size(sidecar.path, error);
    // Tested before the read so that an oversized file is not loaded into memory first. Skipping
    // it leaves the next candidate its turn.
    if (error || size > kMaxImageBytes) continue;
    const std::string bytes = TRY(read_whole(sidecar.path));
    if (std::optional<std::string> url = image_data_url(bytes)) {
      return std::optional<CoverArt>(CoverArt{std::move(*url), "sidecar"});
    }
  }
  return std::optional<CoverArt>();
}

}  // namespace

Result<std::optional<CoverArt>> find_cover_for(const std::string& audio_path) {
  const fs::path folder = fs::path(audio_path).parent_path();
  std::error_code error;
  // A bare file name has an empty parent path, so it goes straight to the embedded picture.
  if (!folder.empty() && fs::is_directory(folder, error)) {
    std::optional<CoverArt> sidecar = TRY(sidecar_cover(folder));
    if (sidecar) return sidecar;
  }
  const std::optional<std::string> picture = first_embedded_picture(audio_path);
  if (!picture) return std::optional<CoverArt>();
  std::optional<std::string> url = image_data_url(*picture);
  if (!url) return std::optional<CoverArt>();
  return std::optional<CoverArt>(CoverArt{std::move(*url), "embedded"});
}

}  // namespace dusklane::media
