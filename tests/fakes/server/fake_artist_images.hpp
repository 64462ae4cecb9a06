#pragma once

// The library server's artist pictures on a FakeLibraryServer: the artist
// list names each artist's picture address, the address serves the manual
// picture a user uploaded or else the automatic one, and
// POST /api/tessan/desktop/artist-image sets ("isManual") or drops
// ("clearManual") the manual picture, as the server does.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/server/fake_library_server.hpp"

namespace dusklane::fakes {

struct FakePicture {
  std::string bytes;
  std::string content_type;
  bool operator==(const FakePicture&) const = default;
};

struct FakeArtist {
  std::string id;
  std::string name;
  std::optional<FakePicture> automatic;
};

class FakeArtistImages {
 public:
  FakeArtistImages(FakeLibraryServer& server, std::vector<FakeArtist> artists);

  std::optional<FakePicture> manual_picture(const std::string& name) const;
  // The bodies of the picture changes received, in order.
  std::vector<std::string> change_bodies() const;

 private:
  const FakeArtist* find_by_id(const std::string& id) const;
  std::optional<FakePicture> current_picture(const FakeArtist& artist) const;

  std::vector<FakeArtist> artists_;
  mutable std::mutex mutex_;
  std::map<std::string, FakePicture> manual_;
  std::vector<std::string> bodies_;
};

}  // namespace dusklane::fakes
