// Ids go into routes as one encoded path segment, and server ids come only
// from server track references.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/routes.hpp"

namespace dusklane::server {
namespace {

// Pins the paths built from ids and the way a server id is taken out of a track reference. A
// builder answers with a route or an error, and percent-encodes the id so that it cannot add a
// segment or start a query. Taking an id out of a reference neither trims nor encodes it.
TEST(RouteWithId, EncodesTheIdAsOneSegment) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"abc", "/api/album/abc"},
      {"a.b_c-d~e09", "/api/album/a.b_c-d~e09"},
      {"a b/c", "/api/album/a%20b%2Fc"},
      {"../admin", "/api/album/..%2Fadmin"},
      {"...", "/api/album/..."},
      {"%2e%2E", "/api/album/%252e%252E"},
      {"?x=1#y", "/api/album/%3Fx%3D1%23y"},
      {"a\\b", "/api/album/a%5Cb"},
      {"caf\xC3\xA9", "/api/album/caf%C3%A9"},
      {std::string("a\0b", 3), "/api/album/a%00b"},
  };
  for (const auto& [id, route] : cases) {
    const auto built = album_route(id);
    ASSERT_TRUE(built) << id;
    EXPECT_EQ(*built, route);
  }
}

TEST(RouteWithId, RefusesIdsThatWouldNameAnotherRoute) {
  // URL handling folds "." and ".." segments away, and an empty id would leave the parent route,
  // so encoding cannot rescue these three.
  for (const char* id : {"", ".", ".."}) {
    // stream_route also takes a quality, so it does not fit this list of pointers and is checked
    // after the loop.
    for (auto* build :
         {&album_route, &artist_route, &track_gain_route, &playlist_route, &collection_item_route, &cover_art_route}) {
      const auto route = build(id);
      ASSERT_FALSE(route) << "'" << id << "' gave " << *route;
      EXPECT_NE(route.error().outermost().find("must not be empty"), std::string::npos);
    }
    EXPECT_FALSE(stream_route(id, AudioQuality::original));
  }
}

TEST(RouteWithId, NamesEachRoute) {
  EXPECT_EQ(*artist_route("7"), "/api/artist/7");
  EXPECT_EQ(*track_gain_route("t 1"), "/api/tessan/desktop/track-gain/t%201");
  EXPECT_EQ(*playlist_route("p/1"), "/api/playlists/p%2F1");
  EXPECT_EQ(*collection_item_route("i1"), "/api/tessan/collection/items/i1");
  EXPECT_EQ(*cover_art_route("t1"), "/api/cover-art/t1");
  EXPECT_EQ(*stream_route("t 1", AudioQuality::streaming), "/api/stream/t%201?quality=streaming");
  EXPECT_EQ(*stream_route("t1", AudioQuality::original), "/api/stream/t1?quality=original");
}

TEST(BackendTrackId, TakesTheTextAfterThePrefixUnchanged) {
  EXPECT_EQ(*backend_track_id("tessan-track:42"), "42");
  EXPECT_EQ(*backend_track_id("tessan-track: 42 "), " 42 ");
  // The prefix is matched with its case, and an id of blanks alone counts as none.
  for (const char* reference : {"tessan-track:", "tessan-track: \t", "/music/a.flac", "TESSAN-TRACK:1", ""}) {
    const auto id = backend_track_id(reference);
    ASSERT_FALSE(id) << reference;
    EXPECT_EQ(id.error().outermost(), "Invalid backend track reference");
  }
  // The list form drops what the single form refuses and keeps the order, so four paths give two
  // ids.
  EXPECT_EQ(backend_track_ids_from_paths({"/music/a.flac", "tessan-track:2", "tessan-track:  ", "tessan-track:1"}),
            (std::vector<std::string>{"2", "1"}));
}

}  // namespace
}  // namespace dusklane::server
