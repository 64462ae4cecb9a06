/*
 * Holds the program's real command table against a list kept by hand here, then runs one of its
 * commands end to end. The first test walks the table and looks each entry up in the list: an
 * unknown name, a repeated name or another run mode fails, while a listed command that the table
 * lacks is merely printed. The second builds a bridge from the same table with an AppState in a
 * temporary directory and compares complete answers, both refusals and successes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "command_test_support.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"

namespace dusklane {
namespace {

// The full command set with each command's run mode. Commands of parts of
// the program that are not built yet are missing from the table; they are
// listed, not failed.
const std::map<std::string, RunMode>& all_commands() {
  constexpr auto s = RunMode::sync;
  constexpr auto a = RunMode::async;
  constexpr auto k = RunMode::keyed;  // in order per track, beside other tracks
  // A std::map drops a repeated key from its initializer without notice, keeping one entry, so a
  // name listed twice shows up only through the size check in the test below.
  static const std::map<std::string, RunMode> commands{
      {"bootstrap_app", a},
      {"bootstrap_app_state", a},
      {"bootstrap_cached_app_state", a},
      {"get_runtime_info", s},
      {"open_external_url", s},
      {"save_settings", s},
      {"scan_library", s},
      {"remove_library_root", s},
      {"get_missing_library_roots", s},
      {"run_maintenance", a},
      {"record_play", k},
      {"set_track_rating", k},
      {"set_track_favorite", k},
      {"create_playlist", s},
      {"rename_playlist", s},
      {"delete_playlist", s},
      {"append_tracks_to_playlist", s},
      {"remove_playlist_track", s},
      {"move_playlist_track", s},
      {"replace_playlist_tracks", s},
      {"save_album_genre", s},
      {"save_album_source_tags", s},
      {"set_album_primary_genre", s},
      {"play_queue", s},
      {"play_track", s},
      {"play_queue_index", s},
      {"append_queue", s},
      {"insert_queue_at", s},
      {"move_queue_index", s},
      {"remove_queue_index", s},
      {"clear_queue", s},
      {"pause_playback", s},
      {"resume_playback", s},
      {"stop_playback", s},
      {"seek_playback", s},
      {"set_repeat_mode", s},
      {"set_playback_volume", s},
      {"set_playback_muted", s},
      {"set_audio_device", s},
      {"get_playback_state", s},
      {"save_playback_session", s},
      {"sync_playback_session", s},
      {"apply_volume_leveling_for_track", s},
      {"update_now_playing_metadata", s},
      {"update_now_playing_playback", s},
      {"clear_now_playing_metadata", s},
      {"get_tessan_backend_status", a},
      {"diagnose_backend_playback_failure", a},
      {"refresh_backend_playback_session", a},
      {"migrate_desktop_state_to_tessan_backend", a},
      {"download_offline_tracks", a},
      {"remove_offline_tracks", a},
      {"list_offline_downloads", s},
      {"get_tessan_collection_items", a},
      {"get_tessan_collection_item", a},
      {"save_tessan_collection_item", a},
      {"update_tessan_collection_item", a},
      {"lookup_tessan_collection_barcode", a},
      {"lookup_tessan_collection_discogs_release", a},
      {"get_album_info", a},
      {"refresh_album_info", a},
      {"refresh_album_metadata_from_musicbrainz", a},
      {"get_artist_info", a},
      {"refresh_artist_info", a},
      {"get_artist_image", a},
      {"peek_artist_image", a},
      {"refresh_artist_image", a},
      {"restore_automatic_artist_image", a},
      {"upload_custom_artist_image", a},
      {"get_cover_art", a},
      {"list_bpm_analysis_results", s},
      {"run_bpm_analysis", a},
      {"run_bpm_analysis_for_tracks", a},
      {"run_loudness_analysis", a},
      {"save_track_bpm", a},
      {"adjust_track_bpm", a},
  };
  return commands;
}

TEST(CommandTable, RegistersOnlyKnownCommandsWithTheirRunModes) {
  // A command added to the list needs this number raised, and the 76 in the printed summary as
  // well, which is plain text and not checked.
  ASSERT_EQ(all_commands().size(), 76u);
  std::set<std::string> registered;
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    EXPECT_TRUE(registered.insert(name).second) << "registered twice: " << name;
    const auto known = all_commands().find(name);
    // Stops here on an unknown name, since the next line reads through the iterator and end()
    // cannot be dereferenced.
    ASSERT_NE(known, all_commands().end()) << "not a command of the program: " << name;
    EXPECT_EQ(spec.mode, known->second) << name;
  }

  std::string missing;
  for (const auto& [name, mode] : all_commands()) {
    if (!registered.contains(name)) missing += " " + name;
  }
  std::cout << registered.size() << " of 76 commands registered";
  if (!missing.empty()) std::cout << "; not yet registered:" << missing;
  std::cout << "\n";
}

// Arguments whose command words its own refusal keep that refusal; the
// bridge's general text rules do not answer first.
TEST(CommandTable, NowPlayingMetadataChecksItsOwnTexts) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("dusklane-table-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ManagedState states;
  states.manage(
      std::make_shared<AppState>(dir / "library.sqlite", std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>(),
                                 mpv::MpvController(dir / "mpv.sock", EqualizerPreset::flat, {}, std::nullopt)));
  const CommandBridge bridge(command_table(), states);
  // With its 22-character prefix the value is 200,022 characters long, and the case that uses it
  // must still be accepted.
  const std::string cover = "data:image/png;base64," + std::string(200000, 'A');
  // In these raw strings the NUL is a six-character JSON escape that becomes a real NUL only when
  // the text is parsed. One in the title or the album is refused, but the third case, whose title
  // is blank, succeeds in spite of one in the artist. A success reads null, the JSON of a command
  // without a result. The last case lacks a required field, so its refusal names the argument and
  // the field instead of using the command's own wording.
  const struct {
    std::string metadata;
    bool ok;
    const char* answer;
  } cases[] = {
      {R"({"title":"So\u0000ng","playing":true,"preserveArtwork":true})", false,
       "Now Playing metadata cannot contain NUL bytes"},
      {R"({"title":"Song","album":"A\u0000","playing":true,"preserveArtwork":false})", false,
       "Now Playing metadata cannot contain NUL bytes"},
      {R"({"title":" ","artist":"A\u0000","playing":true,"preserveArtwork":false})", true, "null"},
      // A cover is far longer than any name or path.
      {R"({"title":"Song","playing":true,"preserveArtwork":false,"artworkDataUrl":")" + cover + R"("})", true, "null"},
      {R"({"title":"Song","playing":true})", false,
       "invalid args `metadata` for command `update_now_playing_metadata`: missing field `preserveArtwork`"},
  };
  for (const auto& c : cases) {
    const auto answer = testing::call(bridge, "update_now_playing_metadata", R"({"metadata":)" + c.metadata + "}");
    ASSERT_TRUE(answer);
    // Cut to 80 characters, so that a failure of the cover case does not print all 200,000.
    EXPECT_EQ(answer->ok, c.ok) << c.metadata.substr(0, 80);
    EXPECT_EQ(answer->text, c.answer) << c.metadata.substr(0, 80);
  }
  // Comes before the directory is removed, because the managed AppState was built on paths inside
  // it.
  states.manage(nullptr);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dusklane
