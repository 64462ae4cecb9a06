#include "db/library.hpp"

#include <algorithm>
#include <unordered_set>

#include "db/database.hpp"
#include "db/playlists_internal.hpp"
#include "db/prune.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "db/sqlite.hpp"
#include "db/track_rows.hpp"
#include "db/track_text.hpp"
#include "platform/number_text.hpp"
#include "platform/parallel.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

std::string trimmed_lower(std::string_view value) { return text::to_lower(text::trim(value)); }

// "cd 1", "disc 2", "disk 3", "lp 4" or "side a" (exactly six characters):
// a subfolder holding one part of an album.
bool names_disc_folder(std::string_view component) {
  // Each of those starts with c, d, l or s; most folder names are ruled out
  // by their first character alone.
  const char first = component.empty() ? ' ' : component.front();
  const bool letter_or_digit = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                               (first >= '0' && first <= '9');
  if (letter_or_digit && !std::string_view("cdlsCDLS").contains(first)) return false;

  std::string name = text::ascii_lower(text::trim(component));
  for (char& c : name) {
    if (c == '-' || c == '.' || c == '_') c = ' ';
  }
  name = text::collapse_white_space(name);
  const bool ends_with_digit = !name.empty() && name.back() >= '0' && name.back() <= '9';
  if (ends_with_digit) {
    return name.starts_with("cd ") || name.starts_with("disc ") || name.starts_with("disk ") || name.starts_with("lp ");
  }
  return text::code_point_count(name) == 6 && name.starts_with("side ");
}

std::string join_components(std::span<const std::string_view> components) {
  std::string joined;
  for (std::string_view component : components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  return joined;
}

// Where the track's file is, as the album key reads it.
std::string_view location_of(const Track& track) { return track.relative_path ? *track.relative_path : track.path; }

// The artist an album key names.
const std::optional<std::string>& album_artist_source(const Track& track) {
  return track.album_artist ? track.album_artist : track.artist;
}

// The album's folder: the track's folder, or its parent when the track's
// folder is a disc or side subfolder.
std::string album_folder(const Track& track) {
  const std::string_view location = location_of(track);
  std::vector<std::string_view> components = split_path_components(location);
  if (components.size() < 2) return {};
  components.pop_back();  // the file's own name
  if (components.size() >= 2 && names_disc_folder(components.back())) components.pop_back();
  return join_components(components);
}

// The text before a location's file name.
std::string_view folder_text(const Track& track) {
  const std::string_view location = location_of(track);
  return location.substr(0, std::min(location.find_last_of("/\\"), location.size()));
}

// Whether the two tracks have everything album_count_key reads in common.
bool share_album_key(const Track& a, const Track& b) {
  return a.album == b.album && album_artist_source(a) == album_artist_source(b) && folder_text(a) == folder_text(b) &&
         a.source_tags == b.source_tags && a.is_vinyl_rip == b.is_vinyl_rip;
}

// The distinct non-empty artists, compared byte-wise. A loaded track's
// artist is the query's COALESCE(tmo.artist, t.artist), so this counts what
// a COUNT(DISTINCT ...) over the same join would, without running the join
// a second time.
std::uint64_t artist_count(const TrackList& tracks) {
  std::unordered_set<std::string_view> artists;
  artists.reserve(tracks.size() / 8);
  for (const Track& track : tracks) {
    if (track.artist && !track.artist->empty()) artists.insert(*track.artist);
  }
  return artists.size();
}

}  // namespace

std::vector<std::string_view> split_path_components(std::string_view path) {
  std::vector<std::string_view> components;
  const auto separators = std::ranges::count_if(path, [](char c) { return c == '/' || c == '\\'; });
  components.reserve(static_cast<std::size_t>(separators) + 1);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::size_t stop = end == std::string_view::npos ? path.size() : end;
    if (stop > start) components.push_back(path.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return components;
}

std::optional<std::string> album_count_key(const Track& track) {
  if (!track.album || text::is_blank(*track.album)) return std::nullopt;
  std::string key = trimmed_lower(*track.album);
  key += '\x1f';
  if (const auto& artist_source = album_artist_source(track)) key += trimmed_lower(*artist_source);
  key += '\x1f';

  if (std::string folder = album_folder(track); !folder.empty()) {
    key += "folder:";
    key += text::to_lower(folder);
  } else if (!track.source_tags.empty()) {
    std::string tags;
    for (const std::string& tag : track.source_tags) {
      if (!tags.empty()) tags += '+';
      tags += tag;
    }
    key += "source:";
    key += text::to_lower(tags);
  } else if (track.is_vinyl_rip) {
    key += "source:vinyl-rip";
  }
  return key;
}

// Keys are made on every core: lower-casing their texts costs more than
// counting them.
std::uint64_t album_count(const TrackList& tracks, std::size_t least_per_share) {
  const std::size_t shares = parallel::count_for(tracks.size(), least_per_share);
  std::vector<std::unordered_set<std::string>> found(shares);
  parallel::run_each(shares, [&](std::size_t s) {
    const auto [begin, end] = parallel::share_of(tracks.size(), shares, s);
    found[s].reserve((end - begin) / 8);
    const Track* previous = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
      const Track& track = tracks[i];
      // An album's tracks follow each other in the library: a track that
      // shares the key's parts with the one before adds nothing.
      if (previous && share_album_key(*previous, track)) continue;
      previous = &track;
      if (auto key = album_count_key(track)) found[s].insert(std::move(*key));
    }
  });
  std::unordered_set<std::string>& albums = found.front();
  for (std::size_t s = 1; s < shares; ++s) albums.merge(found[s]);
  return albums.size();
}

Result<LibraryData> load_library_data(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  auto track_count = TRY(query_count(connection, "SELECT COUNT(*) FROM tracks"));
  LibraryData library;
  library.tracks = TRY(read_library_tracks_in_parts(db_path, connection, static_cast<std::size_t>(track_count)));
  library.track_count = static_cast<std::uint64_t>(track_count);
  library.album_count = album_count(library.tracks);
  library.artist_count = artist_count(library.tracks);
  return library;
}

Result<LibraryWithPlaylists> load_library_with_playlists(const std::filesystem::path& db_path) {
  Result<bool> orphans = false;
  Result<LibraryData> library = LibraryData();
  parallel::run_each(2, [&](std::size_t i) {
    if (i == 1) {
      library = load_library_data(db_path);
      return;
    }
    orphans = [&]() -> Result<bool> {
      auto connection = TRY(open_database(db_path));
      return orphans_may_exist(connection);
    }();
  });
  LibraryWithPlaylists loaded{TRY(std::move(library)), {}};
  // The playlist load looks again when this look failed, and reports why.
  // Rows a scan leaves behind after the look are found by the next load.
  const OrphanPrune prune = orphans && !*orphans ? OrphanPrune::skip : OrphanPrune::first;
  loaded.playlists = TRY(load_playlists_over(db_path, &loaded.library.tracks, prune));
  return loaded;
}

Result<BootstrapPayload> load_bootstrap(const std::filesystem::path& db_path, secret::SecretStore& secrets) {
  BootstrapPayload payload;
  payload.settings = TRY(load_settings(db_path, secrets));
  auto loaded = TRY(load_library_with_playlists(db_path));
  payload.library = std::move(loaded.library);
  payload.source_tag_options = default_source_tag_options();
  payload.playlists = std::move(loaded.playlists);
  payload.playback_session = TRY(load_playback_session(db_path));
  payload.library_change.reset();
  return payload;
}

Result<std::optional<std::string>> first_unlisted_track(const std::filesystem::path& db_path,
                                                        const std::vector<std::string>& paths) {
  auto connection = TRY(open_database(db_path));
  auto listed = TRY(connection.prepare("SELECT 1 FROM tracks WHERE path = ?1 LIMIT 1"));
  for (const std::string& path : paths) {
    listed.reset();
    if (!TRY(listed.bind_all(path).step())) return std::optional<std::string>(path);
  }
  return std::optional<std::string>();
}

Result<std::vector<Track>> load_album_tracks_for_match(const std::filesystem::path& db_path, std::string_view album,
                                                       const std::optional<std::string>& album_artist) {
  const std::string_view album_key = text::trim(album);
  if (album_key.empty()) return std::vector<Track>();
  const std::string_view artist_key = album_artist ? text::trim(*album_artist) : std::string_view();
  auto connection = TRY(open_database(db_path));
  return read_album_tracks(connection, album_key, artist_key);
}

}  // namespace dusklane::db
