// The now-playing title and cover shown by the player.

#include "mpv/artwork.hpp"
#include "mpv/check.hpp"
#include "mpv/controller.hpp"
#include "mpv/files.hpp"
#include "mpv/process_registry.hpp"

namespace dusklane::mpv {
namespace {

bool is_our_artwork_track(const Json& track) {
  auto flag = [&](const char* key) {
    auto found = track.find(key);
    return found != track.end() && found->is_boolean() && found->get<bool>();
  };
  auto text = [&](const char* key, std::string_view expected) {
    auto found = track.find(key);
    return found != track.end() && found->is_string() && found->get<std::string>() == expected;
  };
  return track.is_object() && text("type", "video") && flag("albumart") && flag("external") &&
         text("title", kArtworkTrackTitle);
}

}  // namespace

void MpvController::remove_tessan_album_art_tracks(IpcConnection& connection) {
  auto tracks = list_property(connection, "track-list");
  if (!tracks) return;
  std::vector<std::int64_t> ids;
  for (const auto& track : *tracks) {
    if (!is_our_artwork_track(track)) continue;
    auto id = track.find("id");
    if (id == track.end() || !id->is_number_integer() ||
        (id->is_number_unsigned() && id->get<std::uint64_t>() > INT64_MAX)) {
      continue;
    }
    ids.push_back(id->get<std::int64_t>());
  }
  for (auto id : ids) (void)command(connection, Json::array({"video-remove", id}));
}

Status MpvController::set_now_playing_artwork(const std::string& title, const std::optional<CoverImage>& image) {
  MPV_CHECK(refresh_child_state());
  if (!child_) return {};
  if (image && !image->bytes.empty()) {
    std::error_code error;
    std::filesystem::create_directories(artwork_dir_, error);
    if (error) {
      return fail(Error::os(error.value(), "create " + artwork_dir_.string())
                      .context("Unable to create mpv artwork directory at " + artwork_dir_.string()));
    }
    const auto extension = normalize_cover_extension(image->extension);
    const auto path = artwork_dir_ / cover_file_name(title, image->bytes, extension);
    if (auto previous = std::exchange(current_artwork_path_, std::nullopt); previous && *previous != path) {
      remove_ipc_endpoint(*previous);
    }
    if (auto written = write_whole_file(path, image->bytes); !written) {
      return fail(std::move(written.error()).context("Unable to write mpv artwork at " + path.string()));
    }
    current_artwork_path_ = path;
  } else if (auto previous = std::exchange(current_artwork_path_, std::nullopt)) {
    remove_ipc_endpoint(*previous);
  }

  auto connection = connect_existing();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "force-media-title", title}))));
  remove_tessan_album_art_tracks(*connection);
  if (!current_artwork_path_) return {};
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "audio-display", "external-first"}))));
  return succeeded(command(*connection, Json::array({"video-add", current_artwork_path_->string(), "select",
                                                     kArtworkTrackTitle, "", true})));
}

Status MpvController::clear_now_playing_artwork() {
  if (auto previous = std::exchange(current_artwork_path_, std::nullopt)) remove_ipc_endpoint(*previous);
  MPV_CHECK(refresh_child_state());
  if (!child_) return {};
  auto connection = connect_existing();
  if (!connection) return std::unexpected(std::move(connection.error()));
  remove_tessan_album_art_tracks(*connection);
  (void)command(*connection, Json::array({"set_property", "force-media-title", ""}));
  return {};
}

}  // namespace dusklane::mpv
