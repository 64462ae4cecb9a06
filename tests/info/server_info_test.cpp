// Server mode: album and artist information and artist pictures from the
// fake library server, with the same caches as local mode.

#include <gtest/gtest.h>

#include "cover_fixtures.hpp"
#include "db/caches.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "info/album_commands.hpp"
#include "info/artist_images.hpp"
#include "info/artist_info_commands.hpp"
#include "info_fixture.hpp"

namespace dusklane::info {
namespace {

using fakes::FakeLibraryServer;
using fakes::Knob;
using fakes::Reply;
using testing::data_url;
using testing::solid_image;

// Points the shared info fixture at a fake library server and checks what album notes, artist
// details and artist pictures become on their way into the caches. The code under test finds an id
// in a list route, then asks the detail or picture route, so SetUp prepares both kinds and a test
// replaces a route or sets a knob to change one step. A source of "backend" or "cache" in the
// answer tells which way it came, and the request counts confirm it.
class ServerInfo : public testing::InfoTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so it has to be called here, and before use_server
    // changes what it prepared.
    InfoTest::SetUp();
    use_server(server_.origin(), server_.options().username, server_.options().password);
    // The wanted album comes second, with padding, other letter case and a space in its id, so
    // taking the first entry, comparing exactly or leaving the id unencoded would each show.
    server_.on(
        "GET", "/api/albums",
        Reply::json(200, R"([{"id":"9","name":"Other"},{"id":"al 1","title":" back in black ","artist":"AC/DC"}])"));
    server_.on("GET", "/api/album/:id",
               Reply::json(200, R"({"album":{"song":[]},"info":{"notes":"Notes from the server","sourceUrl":null}})"));
    // Two entries differ in how they spell the same name. Only the second has a picture, given as
    // a path on the server itself, so a wrong match shows up as a missing picture.
    server_.on("GET", "/api/artists",
               Reply::json(200, R"([{"id":"1","name":"BJÖRK"},{"id":"2","name":" björk","artistImageUrl":"/img/2.png"},
                                   {"id":"3","name":"Empty"}])"));
    // The same detail is answered for any id, so a test must look at the requested path to know
    // which artist was chosen.
    server_.on("GET", "/api/artist/:id",
               Reply::json(200, R"({"artist":{"id":"3","name":"Empty"},"info":{"biography":null,"gender":"female"}})"));
    server_.on("GET", "/img/2.png", Reply{200, solid_image("red", "png"), "image/png"});
    server_.on("POST", "/api/tessan/desktop/album-info/refresh", Reply::empty(204));
    server_.on("POST", "/api/tessan/desktop/artist-image/refresh", Reply::empty(204));
  }

  std::size_t server_requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.path == path;
    return n;
  }

  FakeLibraryServer server_;
};

TEST_F(ServerInfo, AlbumNotesAreCachedAndTheAlbumIdIsEncoded) {
  const auto info = get_album_info(services(), db_path(), "Back in Black", std::string("ac/dc"));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (AlbumInfo{"Notes from the server", std::nullopt, "backend"}));
  bool encoded = false;
  for (const auto& request : server_.requests()) encoded |= request.target == "/api/album/al%201";
  // Looks at the target as it was sent, where the space in the id must appear as %20.
  EXPECT_TRUE(encoded);

  // The artist was "ac/dc" the first time. The hit shows that the cache ignores letter case, and
  // the list is not fetched again.
  const auto cached = get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->source, "cache");
  EXPECT_EQ(server_requests("/api/albums"), 1u);
  EXPECT_EQ(all_requests(), 0u);
}

TEST_F(ServerInfo, RefreshThatFailsAnswersTheCachedNotes) {
  // Fills the cache first; the failed refresh below has nothing else to fall back on. The answer
  // then carries the source "cache" and no error.
  ASSERT_TRUE(get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC")));
  server_.set_knob("/api/tessan/desktop/album-info/refresh", Knob::error(500, "boom"));
  const auto refreshed = refresh_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(*refreshed, (AlbumInfo{"Notes from the server", std::nullopt, "cache"}));
}

TEST_F(ServerInfo, ArtistInfoComesFromTheDetailAndNamesMatchAsciiBlind) {
  const auto info = get_artist_info(services(), db_path(), "Empty");
  ASSERT_TRUE(info) << info.error();
  // The biography is null, yet the gender alone is enough to count as information.
  EXPECT_EQ(*info, (ArtistInfo{std::nullopt, std::nullopt, ArtistGender::female, "backend"}));
  // Only ASCII letters compare without case: "BJÖRK" is not "Björk".
  const auto detail_before = server_requests("/api/artist/2");
  // With the detail gone, the artist is still found in the list but has nothing to tell. That is
  // an answer without information, not an error.
  server_.on("GET", "/api/artist/:id", Reply::json(404, R"({"error":"not found"})"));
  const auto bjork = get_artist_info(services(), db_path(), "Björk");
  ASSERT_TRUE(bjork) << bjork.error();
  EXPECT_FALSE(*bjork);
  // Id 2 was asked for, so " björk" was matched after trimming, and the earlier entry "BJÖRK" was
  // passed over.
  EXPECT_EQ(server_requests("/api/artist/2"), detail_before + 1);
  // The empty answer is stored as a miss, which is distinct from having no entry.
  EXPECT_EQ(MUST(db::get_artist_info(db_path(), "Björk")).state, db::CacheState::recorded_miss);
}

TEST_F(ServerInfo, ArtistPictureIsFetchedTypedByItsBytesAndKeptAsAFile) {
  const std::string png = solid_image("red", "png");
  // The padding is trimmed before the lookup and the store, as the record is found under the bare
  // name.
  const auto image = get_artist_image(services(), db_path(), " Björk ");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(*image, (ArtistImage{data_url("image/png", png), "backend"}));
  const auto row = MUST(db::get_artist_image_record(db_path(), "Björk"));
  ASSERT_TRUE(row && row->file_path);

  const auto cached = get_artist_image(services(), db_path(), "Björk");
  ASSERT_TRUE(cached && *cached);
  // Unlike a server track's cover, a cached artist picture reports "cache" as its source.
  EXPECT_EQ(**cached, (ArtistImage{data_url("image/png", png), "cache"}));
  EXPECT_EQ(server_requests("/img/2.png"), 1u);
}

TEST_F(ServerInfo, ArtistPictureThatIsNoPictureIsAnErrorAndNotCached) {
  struct Case {
    std::string name;
    Reply reply;
  };
  // The last case starts as a genuine PNG and is padded with 17 MiB of zeros, so its size is what
  // gets it refused and not its first bytes.
  const std::vector<Case> cases = {
      {"html page", Reply{200, "<html>login</html>", "text/html"}},
      {"png that is text", Reply{200, "<script>alert(1)</script>", "image/png"}},
      {"svg", Reply{200, "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"}},
      {"too large", Reply{200, solid_image("red", "png") + std::string(17 << 20, '\0'), "image/png"}},
  };
  for (const Case& c : cases) {
    server_.on("GET", "/img/2.png", c.reply);
    const auto image = get_artist_image(services(), db_path(), "Björk");
    EXPECT_FALSE(image) << c.name;
    // With no record kept, each round has to fetch the picture again and meets its own reply.
    EXPECT_FALSE(MUST(db::get_artist_image_record(db_path(), "Björk"))) << c.name;
  }
}

// A picture that fails to arrive is treated more mildly than one that arrives and is no picture:
// the answer is its address, made absolute with the server's origin. The second round still
// reports "backend", so the first one's address was not served from the cache.
TEST_F(ServerInfo, ArtistPictureThatCannotBeFetchedIsAnsweredByItsAddress) {
  for (const Knob& knob : {Knob::error(503, "busy"), Knob::broken(fakes::Delivery::cut_midway)}) {
    server_.set_knob("/img/2.png", knob);
    const auto image = get_artist_image(services(), db_path(), "Björk");
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(*image, (ArtistImage{server_.origin() + "/img/2.png", "backend"}));
  }
}

TEST_F(ServerInfo, ArtistPictureGivenInlineIsTakenAsAPictureOrRefusedWithoutQuotingIt) {
  const std::string png = solid_image("red", "png");
  // Named as a JPEG, typed by its bytes.
  server_.on(
      "GET", "/api/artists",
      Reply::json(200, R"([{"id":"2","name":"Björk","artistImageUrl":")" + data_url("image/jpeg", png) + R"("}])"));
  const auto image = get_artist_image(services(), db_path(), "Björk");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(*image, (ArtistImage{data_url("image/png", png), "backend"}));

  // The label says PNG but the content is a run of one letter. The list now names another artist,
  // because Björk has a picture from the first half and could be answered from the cache.
  const std::string script = data_url("image/png", std::string(4096, 'x'));
  server_.on("GET", "/api/artists",
             Reply::json(200, R"([{"id":"2","name":"Other","artistImageUrl":")" + script + R"("}])"));
  const auto refused = get_artist_image(services(), db_path(), "Other");
  ASSERT_FALSE(refused);
  // The whole message is compared, which shows that none of the several thousand inline characters
  // were copied into it.
  EXPECT_EQ(refused.error(), "The backend artist image given inline is not a picture");
}

TEST_F(ServerInfo, ArtistPictureRefreshThatFailsKeepsTheCachedPicture) {
  const std::string png = solid_image("red", "png");
  // Stores the picture that the failed refresh must leave in place and answer with.
  ASSERT_TRUE(get_artist_image(services(), db_path(), "Björk"));
  server_.set_knob("/api/tessan/desktop/artist-image/refresh", Knob::error(503, "busy", {}, "10"));
  const auto refreshed = refresh_artist_image(services(), db_path(), "Björk");
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(*refreshed, (ArtistImage{data_url("image/png", png), "cache"}));
}

}  // namespace
}  // namespace dusklane::info
