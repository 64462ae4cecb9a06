// Finding a track's place by its path, in lists large enough that paths
// share slots of the table.

#include <gtest/gtest.h>

#include <string>

#include "library/path_positions.hpp"

namespace dusklane::library {
namespace {

TrackList tracks_at(const std::vector<std::string>& paths) {
  std::vector<Track> tracks(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) tracks[i].path = paths[i];
  return tracks;
}

TEST(PathPositions, FindEachPathsFirstPlaceAndNothingForOtherPaths) {
  std::vector<std::string> paths;
  for (int i = 0; i < 5000; ++i)
    paths.push_back("/music/" + std::to_string(i % 97) + "/" + std::to_string(i) + ".flac");
  paths.push_back("/music/1/1.flac");  // listed twice: found where it is first
  paths.push_back("");
  const TrackList tracks = tracks_at(paths);
  const PathPositions positions(tracks);

  for (std::size_t i = 0; i + 2 < paths.size(); ++i) EXPECT_EQ(positions.find(tracks, paths[i]), i) << paths[i];
  EXPECT_EQ(positions.find(tracks, "/music/1/1.flac"), 1u);
  EXPECT_EQ(positions.find(tracks, ""), paths.size() - 1);
  for (const char* missing : {"/music/1/5000.flac", "/music/1/1.flac/", "/MUSIC/1/1.flac"}) {
    EXPECT_EQ(positions.find(tracks, missing), std::nullopt) << missing;
  }
  const TrackList none;
  EXPECT_EQ(PathPositions(none).find(none, "/music/1/1.flac"), std::nullopt);
}

}  // namespace
}  // namespace dusklane::library
