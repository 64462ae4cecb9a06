/*
 * Builds the list that ties each command name to a run mode, an argument list and the function
 * that does the work. A call's arguments are decoded in the listed order; then an adapter, where
 * the entry has one, takes AppState off the end, puts the pieces the function needs in front and
 * calls it. The library adapters also choose the library source first and answer with an error if
 * that fails. Each group is put on a lane, which matters only for its sync commands: async and
 * keyed ones run on the worker pool.
 */
#include "app/command_table.hpp"

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

#include "analysis/commands.hpp"
#include "app/bootstrap_commands.hpp"
#include "app/command_args.hpp"
#include "app/library_choice.hpp"
#include "app/runtime_commands.hpp"
#include "app/settings_commands.hpp"
#include "info/commands.hpp"
#include "info/custom_artist_images.hpp"
#include "info/metadata_refresh_command.hpp"
#include "media/source_tags.hpp"
#include "mpv/commands.hpp"
#include "now_playing/now_playing.hpp"
#include "server/collection_commands.hpp"
#include "server/commands.hpp"
#include "server/migration.hpp"
#include "server/offline_commands.hpp"
#include "server/track_covers.hpp"

namespace dusklane {
namespace {

// Adapts a function that takes some pieces of the state first (chosen by
// `pick`) to the table's order, where AppState comes last.
template <class F, class Pick>
auto on_state(F function, Pick pick) {
  return [function, pick](auto&&... args) {
    // The tuple holds references to the values decoded for this call, so nothing is copied here.
    // They reach the function as lvalues: a parameter taken by value makes its own copy, and one
    // declared as an rvalue reference would not bind.
    auto all = std::forward_as_tuple(args...);
    constexpr std::size_t count = sizeof...(args);
    // An entry using this adapter must list `state` last; another type in that place does not bind
    // to AppState& and the table does not compile. The shared pointer among the decoded values
    // keeps the state alive until the function returns.
    AppState& state = std::get<count - 1>(all);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // What `pick` returns is a temporary that lasts until the call is over, so a piece made just
      // for this call can sit in it by value, as in on_info. The AppState itself is not passed on
      // unless `pick` ties it, as bootstrap_cached_app_state does.
      return std::apply([&](auto&&... lead) { return function(lead..., std::get<I>(all)...); }, pick(state));
    }
    (std::make_index_sequence<count - 1>{});
  };
}

// For functions whose first parameter is the player. std::tie hands over a reference to the shared
// state.mpv, so what one command changes in it is there for the next.
template <class F>
auto on_player(F function) {
  return on_state(function, [](AppState& state) { return std::tie(state.mpv); });
}
// Adapts a function that takes the library source chosen for this call
// first, then the pieces of the state `pick` gives, then the arguments.
template <class F, class Pick>
auto on_library(F function, Pick pick) {
  // The source is chosen inside the returned function, so at each call and not when the table is
  // built. By then all arguments have been decoded: a call refused for a bad argument never gets
  // as far as choosing a library.
  return [function, pick](auto&&... args) {
    auto all = std::forward_as_tuple(args...);
    constexpr std::size_t count = sizeof...(args);
    AppState& state = std::get<count - 1>(all);
    // Kept as a lambda so that its result type can be named below before there is a library to
    // call it with. `pick` sees the chosen library as well as the state, so it decides where the
    // library stands among the leading parameters.
    auto call = [&](LibraryAccess& library) {
      return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::apply([&](auto&&... lead) { return function(lead..., std::get<I>(all)...); }, pick(state, library));
      }
      (std::make_index_sequence<count - 1>{});
    };
    using Answer = decltype(call(std::declval<LibraryAccess&>()));
    // Both ways out of the adapter need one return type, so a failed choice is wrapped in the type
    // the function itself answers with; std::declval only helps to name that type and calls
    // nothing. A function used here must therefore return an expected type whose error can be made
    // from a text. One that returns a plain value does not compile.
    auto library = choose_library_access(state);
    // The choice fails with a text; a call may answer an Error or a text.
    if (!library) return Answer(std::unexpected(typename Answer::error_type(std::move(library.error()))));
    // The first * opens the result and the second follows the pointer in it. `library` is local
    // and goes when the adapter returns, so a function should not keep this reference for later
    // work.
    return call(**library);
  };
}

// The short form, for functions that take just the library before their arguments. Member
// functions fit through std::mem_fn, which takes the object first: scan_library with a folder
// becomes library.scan_library(folder).
template <class F>
auto on_library(F function) {
  return on_library(function, [](AppState&, LibraryAccess& library) { return std::tie(library); });
}
// The order inside the tie is the order of the function's leading parameters: the player, then the
// library, then the page's arguments.
template <class F>
auto on_player_library(F function) {
  return on_library(function, [](AppState& state, LibraryAccess& library) { return std::tie(state.mpv, library); });
}
// play_queue_index, for example, is called as function(state.mpv, library, state.db_path, index,
// playbackRequestId).
template <class F>
auto on_player_library_db(F function) {
  return on_library(
      function, [](AppState& state, LibraryAccess& library) { return std::tie(state.mpv, library, state.db_path); });
}

// The path comes straight after the library, and the analysis lambdas in the table are written for
// that order.
template <class F>
auto on_library_db(F function) {
  return on_library(function, [](AppState& state, LibraryAccess& library) { return std::tie(library, state.db_path); });
}
// The information commands take the public metadata services (the addresses
// the program started with) and the choice of the library source's catalogue,
// then the database path.
template <class F>
auto on_info(F function, std::shared_ptr<const info::ServiceEndpoints> endpoints) {
  // The tuple's types are written out because InfoServices is made here for one call and has to be
  // held by value, while db_path can stay a reference; std::tie could not take the temporary. The
  // catalogue choice is made anew at each call. `endpoints` is a shared pointer, so the commands
  // use one set of addresses, which lasts as long as their functions do.
  return on_state(function, [endpoints](AppState& state) {
    return std::tuple<info::InfoServices, const std::filesystem::path&>(
        info::InfoServices{*endpoints,
                           catalog_choice(state.db_path, secret::session_secret_store(), PasswordRead::now)},
        state.db_path);
  });
}

// The page's events as the analysis runs send them.
EventSink page_event_sink(const AppHandle& handle) {
  // The sink copies the handle because the one passed in belongs to the call's decoded arguments
  // and goes when the command ends, and a sink may be kept longer than that. The payload comes by
  // value so that it can be moved on.
  return [handle](std::string_view event, std::string payload) { handle.emit(event, std::move(payload)); };
}

}  // namespace

// In an entry, the arguments after the function follow the order of its parameters behind the
// picked pieces, with `state` last. An entry with `state` is refused while no application state is
// registered; one without it, such as get_runtime_info, still runs. Kinds like text() demand their
// key, while for the optional kinds a missing key and a null both arrive as an empty optional.
std::vector<CommandSpec> command_table(info::ServiceEndpoints endpoints) {
  using namespace arg;
  // These two names keep the entries short. Note that the `pick` lambdas below call their AppState
  // parameter `state`, which hides arg::state inside them; in an entry's argument list `state` is
  // the argument kind.
  constexpr auto sync = RunMode::sync;
  constexpr auto async = RunMode::async;
  std::vector<CommandSpec> table;
  // The entries' functions outlive this call, so they cannot refer to the parameter. Each one that
  // needs the addresses holds a copy of this pointer instead.
  const auto services = std::make_shared<const info::ServiceEndpoints>(std::move(endpoints));
  // `specs` is the lambda's own vector, so its entries can be moved out into the table.
  auto add = [&table](std::vector<CommandSpec> specs) {
    std::move(specs.begin(), specs.end(), std::back_inserter(table));
  };
  // The sync entries here, such as save_settings and list_offline_downloads, share one thread and
  // wait for each other, so anything slow among them would delay the rest. save_settings needs no
  // adapter: its last parameter is the AppState itself, as the decoder delivers it.
  add(on_lane(
      Lane::app,
      {
          // Application shell
          command("bootstrap_app", async, on_library(load_bootstrap), state),
          command("bootstrap_app_state", async, on_library(load_bootstrap_state), state),
          command("bootstrap_cached_app_state", async,
                  on_state(load_first_bootstrap_state, [](AppState& state) { return std::tie(state); }), state),
          command("get_runtime_info", sync, get_runtime_info, app),
          command("open_external_url", sync, open_external_url, text("url")),
          command("save_settings", sync, save_settings, value_of<AppSettings>("settings"), state),
          command("get_tessan_backend_status", async,
                  on_state(server::get_tessan_backend_status, [](AppState& state) { return std::tie(state.db_path); }),
                  optional_text("backendUrl"), state),
          command("diagnose_backend_playback_failure", async,
                  on_state(
                      [](const std::filesystem::path& db_path, const std::string& track_path) {
                        // trackPath is required: without that key the call is answered with the
                        // missing-key text and no diagnosis is run.
                        return server::diagnose_backend_playback_failure(db_path, track_path);
                      },
                      [](AppState& state) { return std::tie(state.db_path); }),
                  text("trackPath"), state),
          command("list_offline_downloads", sync,
                  on_state(server::list_offline_downloads, [](AppState& state) { return std::tie(state.db_path); }),
                  state),
          command("download_offline_tracks", async,
                  on_state(
                      [](const std::filesystem::path& db_path, const std::vector<std::string>& track_paths,
                         const AppHandle& handle) {
                        // The cover lookup of a fresh copy fills the cache (from the copy first).
                        return server::download_offline_tracks(
                            db_path, track_paths, page_event_sink(handle),
                            [](const std::filesystem::path& db, const AppSettings& settings,
                               std::string_view reference) {
                              (void)server::backend_track_cover(db, settings, reference);
                            });
                      },
                      [](AppState& state) { return std::tie(state.db_path); }),
                  text_list("trackPaths"), app, state),
          command("remove_offline_tracks", async,
                  on_state(
                      [](const std::filesystem::path& db_path, const std::vector<std::string>& track_paths,
                         const AppHandle& handle) {
                        // Removal and download are both async, so the table keeps no order between
                        // them: a removal sent during a download can run beside it.
                        return server::remove_offline_tracks(db_path, track_paths, page_event_sink(handle));
                      },
                      [](AppState& state) { return std::tie(state.db_path); }),
                  text_list("trackPaths"), app, state),
          command("refresh_backend_playback_session", async,
                  on_state(
                      [](const std::filesystem::path& db_path, const SharedPlaybackSessionSyncSlot& slot) {
                        // The slot is tied by reference, so the refresh works on the one held in
                        // the shared state and not on a copy made for this call.
                        return server::refresh_backend_playback_session(db_path, slot);
                      },
                      [](AppState& state) { return std::tie(state.db_path, state.playback_session_sync); }),
                  state),

          // The physical collection and its release lookups, on the server in either library mode
          command("get_tessan_collection_items", async,
                  on_state(server::get_tessan_collection_items, server::store_and_secrets), unsigned_integer("limit"),
                  optional_unsigned_integer("offset"), optional_text("barcode"),
                  optional_value_of<CollectionOwnedFormat>("ownedFormat"),
                  optional_value_of<CollectionArchiveStatus>("archiveStatus"),
                  optional_value_of<CollectionReleaseStatus>("releaseStatus"), state),
          command("get_tessan_collection_item", async,
                  on_state(server::get_tessan_collection_item, server::store_and_secrets), text("itemId"), state),
          command("save_tessan_collection_item", async,
                  on_state(server::save_tessan_collection_item, server::store_and_secrets),
                  value_of<CollectionItemPayload>("payload"), state),
          command("update_tessan_collection_item", async,
                  on_state(server::update_tessan_collection_item, server::store_and_secrets), text("itemId"),
                  value_of<CollectionItemPayload>("payload"), state),
          command("lookup_tessan_collection_barcode", async,
                  on_state(server::lookup_tessan_collection_barcode, server::store_and_secrets), text("barcode"),
                  boolean("force"), value_of<CollectionLookupMode>("lookupMode"), state),
          command("lookup_tessan_collection_discogs_release", async,
                  on_state(server::lookup_tessan_collection_discogs_release, server::store_and_secrets),
                  text("release"), state),
          command("migrate_desktop_state_to_tessan_backend", async,
                  on_state(server::migrate_desktop_state_to_tessan_backend, server::store_and_secrets),
                  optional_text("backendUrl"), state),
      }));
  // The sync entries here run one at a time, so create_playlist waits while scan_library is at
  // work. The three keyed_by entries are written with sync, but keyed_by replaces that mode: they
  // leave the lane for the worker pool, where two ratings for one path keep their order and
  // ratings for two paths may run together. run_maintenance is async and can run beside a scan.
  add(on_lane(
      Lane::library,
      {

          // Library folders and maintenance
          command("scan_library", sync, on_library(std::mem_fn(&LibraryAccess::scan_library)), text("folder"), state),
          command("remove_library_root", sync, on_library(std::mem_fn(&LibraryAccess::remove_library_root)),
                  text("folder"), state),
          command("get_missing_library_roots", sync, on_library(std::mem_fn(&LibraryAccess::missing_library_roots)),
                  state),
          command("run_maintenance", async, on_library([](LibraryAccess& library, const AppHandle& handle) {
                    // This sink works like the one from page_event_sink: it owns a copy of the
                    // handle and passes each event on under the name the library gives it.
                    return library.run_maintenance([handle](std::string_view event, std::string payload) {
                      handle.emit(event, std::move(payload));
                    });
                  }),
                  app, state),

          // Play records, ratings and favourites
          // One track's edits keep their order; a stalled one holds up no other track's.
          keyed_by("path", command("record_play", sync, on_library(std::mem_fn(&LibraryAccess::record_play)),
                                   text("path"), state)),
          keyed_by("path", command("set_track_rating", sync, on_library(std::mem_fn(&LibraryAccess::set_track_rating)),
                                   text("path"), optional_signed_integer("rating"), state)),
          keyed_by("path",
                   command("set_track_favorite", sync, on_library(std::mem_fn(&LibraryAccess::set_track_favorite)),
                           text("path"), boolean("favorite"), state)),

          // Local playlists
          command("create_playlist", sync, on_library(std::mem_fn(&LibraryAccess::create_playlist)), text("name"),
                  text_list("trackPaths"), optional_value_of<SavedPlaylistRule>("rule"), state),
          command("rename_playlist", sync, on_library(std::mem_fn(&LibraryAccess::rename_playlist)), text("playlistId"),
                  text("name"), state),
          command("delete_playlist", sync, on_library(std::mem_fn(&LibraryAccess::delete_playlist)), text("playlistId"),
                  state),
          command("append_tracks_to_playlist", sync, on_library(std::mem_fn(&LibraryAccess::append_tracks_to_playlist)),
                  text("playlistId"), text_list("trackPaths"), state),
          command("remove_playlist_track", sync, on_library(std::mem_fn(&LibraryAccess::remove_playlist_track)),
                  text("playlistId"), unsigned_integer("index"), state),
          command("move_playlist_track", sync, on_library(std::mem_fn(&LibraryAccess::move_playlist_track)),
                  text("playlistId"), unsigned_integer("fromIndex"), unsigned_integer("toIndex"), state),
          command("replace_playlist_tracks", sync, on_library(std::mem_fn(&LibraryAccess::replace_playlist_tracks)),
                  text("playlistId"), text_list("trackPaths"), state),

          // Album edits
          command("save_album_genre", sync, on_library(std::mem_fn(&LibraryAccess::save_album_genre)), text("album"),
                  optional_text("albumArtist"), text_list("trackPaths"), optional_text("genre"),
                  value_of<MetadataEditMode>("mode"), state),
          // The editor's values become tag keys before either library source sees them.
          command("save_album_source_tags", sync,
                  on_library([](LibraryAccess& library, const std::string& album,
                                const std::optional<std::string>& artist, const std::vector<std::string>& paths,
                                const std::vector<std::string>& tags, MetadataEditMode mode) {
                    // Only the tags are changed on the way; the other values go through as
                    // decoded. `artist` is the albumArtist key, empty when the page leaves it out
                    // or sends null.
                    return library.save_album_source_tags(album, artist, paths,
                                                          media::normalize_metadata_source_tag_keys(tags), mode);
                  }),
                  text("album"), optional_text("albumArtist"), text_list("trackPaths"), text_list("sourceTags"),
                  value_of<MetadataEditMode>("mode"), state),
          command("set_album_primary_genre", sync, on_library(std::mem_fn(&LibraryAccess::set_album_primary_genre)),
                  text("album"), optional_text("albumArtist"), optional_text("primaryGenre"), state),

      }));
  // Every entry in this group is async, so the lane has no effect on them; it would count for a
  // sync entry added here. They can run side by side and finish in another order than they were
  // called, so an artist image may arrive before album information asked for earlier.
  add(on_lane(
      Lane::app,
      {
          // Artwork
          command("get_cover_art", async,
                  on_state(info::get_cover_art,
                           [](AppState& state) {
                             // Covers almost never need the password: it is read only for a request to the server.
                             return std::tuple<const std::filesystem::path&, CatalogChoice>(
                                 state.db_path, catalog_choice(state.db_path, secret::session_secret_store(),
                                                               PasswordRead::when_needed));
                           }),
                  text("trackPath"), state),
          command("get_album_info", async, on_info(info::get_album_info, services), text("album"),
                  optional_text("artist"), state),
          command("refresh_album_info", async, on_info(info::refresh_album_info, services), text("album"),
                  optional_text("artist"), state),
          command("get_artist_info", async, on_info(info::get_artist_info, services), text("name"), state),
          command("refresh_artist_info", async, on_info(info::refresh_artist_info, services), text("name"), state),
          command("get_artist_image", async, on_info(info::get_artist_image, services), text("name"), state),
          command("peek_artist_image", async, on_info(info::peek_artist_image, services), text("name"), state),
          command("refresh_artist_image", async, on_info(info::refresh_artist_image, services), text("name"), state),
          command("upload_custom_artist_image", async, on_info(info::upload_custom_artist_image, services),
                  text("name"), text("imagePath"), state),
          command("restore_automatic_artist_image", async, on_info(info::restore_automatic_artist_image, services),
                  text("name"), state),
          command("refresh_album_metadata_from_musicbrainz", async,
                  on_library(info::refresh_album_metadata_from_musicbrainz,
                             [services](AppState&, LibraryAccess& library) { return std::tie(library, *services); }),
                  text("album"), optional_text("albumArtist"), state),
      }));
  // This group shares its lane with the library group above, one queue for both.
  // list_bpm_analysis_results is its only sync entry, so it waits behind a running scan_library
  // but not behind an analysis, which runs on the worker pool. save_track_bpm and adjust_track_bpm
  // are async and not keyed: two calls for the same path have no fixed order.
  add(on_lane(
      Lane::library,
      {
          // Audio analysis and tempo edits
          command(
              "run_bpm_analysis", async,
              on_library_db([](LibraryAccess& library, const std::filesystem::path& db_path, const AppHandle& handle) {
                // The decoder delivers an AppHandle while the analysis takes a sink for its
                // events, so the lambda turns one into the other. `app` stands before `state` in
                // the entry because the handle is the last parameter here.
                return analysis::run_bpm_analysis(library, db_path, page_event_sink(handle));
              }),
              app, state),
          command(
              "run_loudness_analysis", async,
              on_library_db([](LibraryAccess& library, const std::filesystem::path& db_path, const AppHandle& handle) {
                // Nothing in the table keeps this run apart from a BPM run, or from a second call
                // of its own: each takes a worker as it comes.
                return analysis::run_loudness_analysis(library, db_path, page_event_sink(handle));
              }),
              app, state),
          command("run_bpm_analysis_for_tracks", async,
                  on_library_db([](LibraryAccess& library, const std::filesystem::path& db_path,
                                   const std::vector<std::string>& track_paths, const AppHandle& handle) {
                    // The track list comes before the handle, matching text_list before app in the
                    // entry; swapping only one of the pairs would not compile.
                    return analysis::run_bpm_analysis_for_tracks(library, db_path, track_paths,
                                                                 page_event_sink(handle));
                  }),
                  text_list("trackPaths"), app, state),
          command(
              "list_bpm_analysis_results", sync,
              on_state(analysis::list_bpm_analysis_results, [](AppState& state) { return std::tie(state.db_path); }),
              state),
          command("save_track_bpm", async, on_library(analysis::save_track_bpm), text("path"), signed_integer("bpm"),
                  value_of<MetadataEditMode>("mode"), state),
          command("adjust_track_bpm", async, on_library(analysis::adjust_track_bpm), text("path"),
                  value_of<TrackBpmAdjustment>("adjustment"), state),
      }));
  // Every entry here is sync, so the player sees commands in the order the page sent them: a
  // seek_playback sent after play_queue runs once play_queue has returned. The price is that a
  // slow one also holds back get_playback_state. The metadata entry lets over-long texts and NUL
  // bytes through to its function, which words its own refusal, but arguments that cannot be read
  // as a whole are still refused before it. update_now_playing_playback uses no state, so it
  // stands without an adapter.
  add(on_lane(
      Lane::player,
      {
          // Playback and queue
          command("play_queue", sync, on_player_library(mpv::play_queue), text_list("paths"), state),
          command("play_track", sync, on_player_library(mpv::play_track), text("path"), state),
          command("play_queue_index", sync, on_player_library_db(mpv::play_queue_index), unsigned_integer("index"),
                  unsigned_integer("playbackRequestId"), state),
          command("append_queue", sync, on_player_library(mpv::append_queue), text_list("paths"), state),
          command("insert_queue_at", sync, on_player_library(mpv::insert_queue_at), text_list("paths"),
                  unsigned_integer("index"), state),
          command("move_queue_index", sync, on_player(mpv::move_queue_index), unsigned_integer("fromIndex"),
                  unsigned_integer("toIndex"), state),
          command("remove_queue_index", sync, on_player(mpv::remove_queue_index), unsigned_integer("index"), state),
          command("clear_queue", sync, on_player(mpv::clear_queue), state),
          command("pause_playback", sync, on_player(mpv::pause_playback), state),
          command("resume_playback", sync, on_player(mpv::resume_playback), state),
          command("stop_playback", sync, on_player(mpv::stop_playback), state),
          command("seek_playback", sync, on_player(mpv::seek_playback), number("positionSeconds"), state),
          command("set_repeat_mode", sync, on_player(mpv::set_repeat_mode), value_of<RepeatMode>("repeatMode"), state),
          command("set_playback_volume", sync, on_player(mpv::set_playback_volume), number("volumePercent"), state),
          command("set_playback_muted", sync, on_player(mpv::set_playback_muted), boolean("muted"), state),
          command("set_audio_device", sync, on_player(mpv::set_audio_device), text("deviceName"), state),
          command("get_playback_state", sync, on_player(mpv::get_playback_state), state),

          // Playback session, volume levelling and now playing
          command("save_playback_session", sync,
                  on_library(mpv::save_playback_session,
                             [](AppState& state, LibraryAccess& library) { return std::tie(library, state.db_path); }),
                  value_of<PlaybackSession>("session"), state),
          command("sync_playback_session", sync, on_player_library(mpv::sync_playback_session),
                  value_of<PlaybackSession>("session"), unsigned_integer("playbackRequestId"), state),
          command("apply_volume_leveling_for_track", sync, on_player_library(mpv::apply_volume_leveling_for_track),
                  optional_text("path"), state),
          command("update_now_playing_metadata", sync, on_player(now_playing::update_now_playing_metadata),
                  value_checking_own_texts<NowPlayingMetadata>("metadata"), state),
          command("update_now_playing_playback", sync, now_playing::update_now_playing_playback,
                  value_of<NowPlayingPlayback>("playback")),
          command("clear_now_playing_metadata", sync, on_player(now_playing::clear_now_playing_metadata), state),
      }));
  // Names must be unique across all groups: the bridge puts the entries into a map by name, where
  // the first one stays and a later one with the same name is dropped without an error. The bridge
  // keeps names and keys as views, which is why they are string literals here; a name built at run
  // time would have to outlive the bridge.
  return table;
}

}  // namespace dusklane
