// The now-playing title and cover shown by the player.

#include "mpv/artwork.hpp"
#include "mpv/controller.hpp"
#include "mpv/files.hpp"
#include "mpv/process_registry.hpp"

namespace dusklane::mpv {
namespace {

using json::Value;

// All four marks must match before a track counts as the player's own cover, so other video tracks
// and album art under a different title are left alone.
bool is_our_artwork_track(const Value& track) {
  auto text = [&](std::string_view key, std::string_view expected) {
    const std::string* found = text_member(track, key);
    return found != nullptr && *found == expected;
  };
  return text("type", "video") && true_member(track, "albumart") && true_member(track, "external") &&
         text("title", kArtworkTrackTitle);
}

}  // namespace

void MpvController::remove_tessan_album_art_tracks(IpcConnection& connection) {
  auto tracks = list_property(connection, "track-list");
  if (!tracks) return;
  // The ids are collected before the first removal, and each removal's result is dropped so that
  // one failure does not keep the others from going.
  std::vector<std::uint64_t> ids;
  for (const auto& track : *tracks) {
    if (!is_our_artwork_track(track)) continue;
    if (const auto id = unsigned_member(track, "id")) ids.push_back(*id);
  }
  for (auto id : ids) (void)command(connection, {"video-remove", integer(id)});
}

// Without a running child nothing is written or sent. A missing image and one with no bytes are
// treated alike: the earlier file is deleted and only the title is set.
Status MpvController::set_now_playing_artwork(const std::string& title, const std::optional<CoverImage>& image) {
  TRY(refresh_child_state());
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
    // The member is emptied before the write, so a failed write leaves no path recorded. An
    // unchanged path is not deleted, because the write below truncates and refills it.
    if (auto previous = std::exchange(current_artwork_path_, std::nullopt); previous && *previous != path) {
      remove_ipc_endpoint(*previous);
    }
    TRY(with_context(write_whole_file(path, image->bytes), "Unable to write mpv artwork at " + path.string()));
    current_artwork_path_ = path;
  } else if (auto previous = std::exchange(current_artwork_path_, std::nullopt)) {
    remove_ipc_endpoint(*previous);
  }

  auto connection = TRY(connect_existing());
  TRY(command(connection, {"set_property", "force-media-title", title}));
  remove_tessan_album_art_tracks(connection);
  if (!current_artwork_path_) return {};
  TRY(command(connection, {"set_property", "audio-display", "external-first"}));
  // The track gets the title that is_our_artwork_track looks for; with another title the next call
  // could not find and remove it.
  TRY(command(connection, {"video-add", current_artwork_path_->string(), "select", kArtworkTrackTitle, "", true}));
  return {};
}

Status MpvController::clear_now_playing_artwork() {
  // This comes before the child check so that the file goes even when no player is running.
  if (auto previous = std::exchange(current_artwork_path_, std::nullopt)) remove_ipc_endpoint(*previous);
  TRY(refresh_child_state());
  if (!child_) return {};
  auto connection = TRY(connect_existing());
  remove_tessan_album_art_tracks(connection);
  (void)command(connection, {"set_property", "force-media-title", ""});
  return {};
}

}  // namespace dusklane::mpv
