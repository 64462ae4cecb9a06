// Written-only records: exact output bytes.

#include "read_both.hpp"

namespace dusklane {
namespace {

// Only four members are set here. The others must still appear, unset optionals as null and unset
// flags as false, because the comparison covers the whole text, including the order of the keys.
TEST(ServerRecords, StatusWritesEveryKeyWithNulls) {
  TessanBackendStatus status;
  status.url = "https://music.example";
  status.reachable = true;
  status.configured_roots = {"/srv/music"};
  status.roots_configured = 1;
  EXPECT_EQ(json::to_json(status),
            R"({"url":"https://music.example","reachable":true,"enabled":false,"mode":null,)"
            R"("scanning":false,"roots_configured":1,"configured_roots":["/srv/music"],)"
            R"("track_count":null,"album_count":null,"artist_count":null,"last_scan_status":null,)"
            R"("library_change":null,"error":null})");
}

// The report's own keys are snake_case, while each root mapping inside it uses sourcePrefix and
// targetPrefix. A change of naming on either level breaks the match.
TEST(ServerRecords, MigrationReportKeepsCamelCaseMappings) {
  TessanBackendMigrationReport report;
  report.root_mappings = {{"/home/me/Music", "/srv/music"}};
  report.unmapped_roots = {"/mnt/usb"};
  report.import_summary.playlists_imported = 3;
  report.import_summary.playback_session_imported = true;
  const std::string text = json::to_json(report);
  EXPECT_NE(text.find(R"("root_mappings":[{"sourcePrefix":"/home/me/Music","targetPrefix":"/srv/music"}],)"
                      R"("unmapped_roots":["/mnt/usb"],"import_summary":{"source_database_path":null,)"
                      R"("playlists_imported":3,"playlist_tracks_imported":0,)"),
            std::string::npos)
      << text;
  // The two closing braces end the import summary and then the report, which pins the session
  // members as the last ones written.
  EXPECT_NE(text.find(R"("playback_session_imported":true,"playback_session_tracks_missing":0}})"), std::string::npos);
}

// In an empty upload the lists are written as [] and only the two optional members, the source
// path and the playback session, as null.
TEST(ServerRecords, EmptyUploadWritesEmptyListsAndNullSession) {
  EXPECT_EQ(json::to_json(DesktopStateImportPayload{}),
            R"({"sourceDatabasePath":null,"rootMappings":[],"playlists":[],"artistImages":[],)"
            R"("artistInfos":[],"albumInfos":[],"albumPrimaryGenres":[],"trackMetadataOverrides":[],)"
            R"("trackLoudness":[],"trackAppState":[],"playbackSession":null})");
}

TEST(ServerRecords, UploadRowsUseCamelCaseAndTheirWidths) {
  // JSON has no infinity, so that peak is written as null. The floats must be printed at their own
  // width: 0.1f widened to double first would come out as 0.10000000149011612 instead of 0.1.
  ImportedTrackLoudness loudness{
      "/m/a.flac", -14.2f, std::numeric_limits<float>::infinity(), 0.1f, 1234, 1700000000, 2, "2024-01-01 00:00:00"};
  EXPECT_EQ(json::to_json(loudness),
            R"({"trackPath":"/m/a.flac","integratedLufs":-14.2,"truePeakDb":null,"targetGainDb":0.1,)"
            R"("fileSize":1234,"fileModifiedAt":1700000000,"analysisVersion":2,)"
            R"("analyzedAt":"2024-01-01 00:00:00"})");
  ImportedTrackMetadataOverride absent;
  absent.track_path = "/m/a";
  absent.source = "musicbrainz";
  // Copied from the record above so that the two differ in source_tags alone. An unset list is
  // written as null and a set but empty one as [], and the output must keep those two states
  // apart.
  ImportedTrackMetadataOverride empty = absent;
  empty.source_tags = std::vector<std::string>{};
  EXPECT_NE(json::to_json(absent).find(R"("sourceTags":null)"), std::string::npos);
  EXPECT_NE(json::to_json(empty).find(R"("sourceTags":[])"), std::string::npos);
  // The rule travels as a string that itself holds JSON, not as a nested object, which is why its
  // quotes come out escaped in the expected text.
  ImportedDesktopPlaylist playlist{"7", "Rules", "a", "b", {"/x"}, json::to_json(SavedPlaylistRule{})};
  EXPECT_EQ(json::to_json(playlist), R"({"id":"7","name":"Rules","createdAt":"a","updatedAt":"b","trackPaths":["/x"],)"
                                     R"("ruleJson":"{\"kind\":\"filtered_library\",\"search\":null,\"artist\":null,)"
                                     R"(\"genre\":null,\"vibe\":null,\"year_from\":null,\"year_to\":null}"})");
  // The unset position is written as 0.0, so a floating-point member keeps its fraction even when
  // it is whole, unlike the integer currentIndex.
  ImportedDesktopPlaybackSession session;
  session.repeat_mode = RepeatMode::all;
  session.updated_at = "t";
  EXPECT_EQ(json::to_json(session), R"({"queuePaths":[],"baseQueuePaths":[],"currentIndex":0,"positionSeconds":0.0,)"
                                    R"("paused":false,"repeatMode":"all","shuffleEnabled":false,"updatedAt":"t"})");
}

TEST(ServerRecords, ResultsAndOptionalResults) {
  AlbumMetadataRefreshResult refresh;
  refresh.status = AlbumMetadataRefreshStatus::no_match;
  refresh.album = "A";
  refresh.message = "No match";
  const std::string text = json::to_json(refresh);
  // Only the start is compared, up to the opening brace of the embedded bootstrap object. That
  // still fixes the order of the result's own members and the nulls for the unset ones.
  EXPECT_TRUE(text.starts_with(R"({"status":"no_match","album":"A","album_artist":null,"updated_track_count":0,)"
                               R"("confidence":null,"release_title":null,"release_artist":null,"source_url":null,)"
                               R"("message":"No match","bootstrap":{)"));
  // NaN has no JSON form either and becomes null, while the key stays in place. The list is
  // written as a bare array with no object around it.
  BpmAnalysisResult bpm{"/m/a", 120, std::numeric_limits<float>::quiet_NaN(), 1, "t"};
  EXPECT_EQ(json::to_json(std::vector<BpmAnalysisResult>{bpm}),
            R"([{"track_path":"/m/a","bpm":120,"confidence":null,"analysis_version":1,"analyzed_at":"t"}])");
  EXPECT_EQ(json::to_json(std::vector<BpmAnalysisResult>{}), "[]");
  // An empty optional at the top level is the single word null. This differs from an empty list,
  // which is [], and from a record that is present but has unset members, as with AlbumInfo below.
  EXPECT_EQ(json::to_json(std::optional<ArtistImage>{}), "null");
  EXPECT_EQ(json::to_json(std::optional<ArtistImage>{ArtistImage{"https://i/x.jpg", "wikidata"}}),
            R"({"url":"https://i/x.jpg","source":"wikidata"})");
  EXPECT_EQ(json::to_json(std::optional<AlbumInfo>{AlbumInfo{std::nullopt, std::nullopt, "cache"}}),
            R"({"description":null,"source_url":null,"source":"cache"})");
  EXPECT_EQ(json::to_json(std::optional<std::string>{}), "null");
  // The slash in "image/jpeg" is written as it is, without a backslash before it.
  EXPECT_EQ(json::to_json(CoverArt{"data:image/jpeg;base64,AA==", "sidecar"}),
            R"({"data_url":"data:image/jpeg;base64,AA==","source":"sidecar"})");
}

}  // namespace
}  // namespace dusklane
