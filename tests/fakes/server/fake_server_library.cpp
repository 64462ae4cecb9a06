/*
 * Builds a catalogue as JSON text from a few counts and serves it together with audio, gains and a
 * shared playback session. The constructor reads the audio files and builds the bootstrap text
 * before it installs the routes; both stay unchanged afterwards and are read without a lock. The
 * session is the changing part: it is kept as JSON text under the mutex, written by PUT or by the
 * test, and merged into the bootstrap answer when that is requested. The handlers capture `this`,
 * so the library must outlive the server's last request.
 */
#include "fakes/server/fake_server_library.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"

namespace dusklane::fakes {
namespace {

// Pads with zeros but never cuts: (7, 3) gives "007", (1234, 3) gives "1234".
std::string padded(std::size_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The answer to a GET of `bytes`, honouring a single "bytes=a-b", "bytes=a-"
// or "bytes=-n" range as players send them when they seek.
Reply ranged(const std::string& bytes, const std::string& range_header) {
  // The fallback answer: a missing, malformed or multi-part range gets the complete file with
  // status 200.
  Reply whole{200, bytes, "audio/mpeg", {{"Accept-Ranges", "bytes"}}};
  if (!range_header.starts_with("bytes=") || range_header.find(',') != std::string::npos) return whole;
  const std::string range = range_header.substr(6);
  const std::size_t dash = range.find('-');
  // Empty content has to leave here, since `bytes.size() - 1` below would wrap.
  if (dash == std::string::npos || bytes.empty()) return whole;
  std::size_t first = 0;
  std::size_t last = bytes.size() - 1;
  try {
    if (dash == 0) {
      // A suffix range counts from the end: of 1000 bytes, "-200" gives 800 to 999. A suffix
      // longer than the file is cut to its size and starts at 0.
      first = bytes.size() - std::min<std::size_t>(std::stoul(range.substr(1)), bytes.size());
    } else {
      first = std::stoul(range.substr(0, dash));
      // An end past the file is cut to the last byte, so "900-5000" of 1000 bytes gives 900 to
      // 999. Without an end, as in "500-", `last` keeps its initial value.
      if (dash + 1 < range.size()) last = std::min<std::size_t>(std::stoul(range.substr(dash + 1)), last);
    }
  } catch (const std::exception&) {
    // std::stoul throws both for text that is not a number and for one too large, and either gets
    // the whole file.
    return whole;
  }
  // Reached by a start past the end ("1000-" of 1000 bytes), a reversed range ("5-2") or "-0". The
  // header then tells the client the real size.
  if (first > last) {
    return Reply{416, "", "", {{"Content-Range", "bytes */" + std::to_string(bytes.size())}}};
  }
  // Both ends are inclusive, hence the + 1: 0 to 99 is 100 bytes.
  return Reply{206,
               bytes.substr(first, last - first + 1),
               "audio/mpeg",
               {{"Accept-Ranges", "bytes"},
                {"Content-Range",
                 "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(bytes.size())}}};
}

// The album index of a track id, or none.
std::optional<std::size_t> album_of(const std::string& id) {
  // The reverse of track_id(): "t01203" gives album 12. The track digits are not looked at, and
  // the caller must check the album against the shape.
  if (id.size() != 6 || id[0] != 't') return std::nullopt;
  return std::stoul(id.substr(1, 3));
}

}  // namespace

std::vector<std::filesystem::path> generate_stream_audio(const std::filesystem::path& dir, std::size_t count,
                                                         int seconds) {
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < count; ++i) {
    const auto file = dir / ("tone" + std::to_string(i) + ".mp3");
    // An existing file is reused as it is, so repeated runs skip the encoding and `seconds`
    // matters only for files written now.
    if (!std::filesystem::exists(file)) {
      process::Command command;
      // The pitch rises by 110 Hz per file: 330, 440, 550 and so on, which lets a listener or test
      // tell the files apart.
      command.argv = {"ffmpeg",
                      "-nostdin",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=" + std::to_string(330 + 110 * i) + ":duration=" + std::to_string(seconds),
                      "-c:a",
                      "libmp3lame",
                      "-b:a",
                      "64k",
                      file.string()};
      const auto output = process::run(std::move(command));
      // Covers both a command that yields no result and one that ends unsuccessfully.
      if (!output || !output->status.success()) throw std::runtime_error("ffmpeg could not write " + file.string());
    }
    files.push_back(file);
  }
  return files;
}

FakeServerLibrary::FakeServerLibrary(FakeLibraryServer& server, FakeLibraryShape shape,
                                     const std::vector<std::filesystem::path>& audio_files)
    : shape_(shape) {
  // Each file is held in memory from here on, so the files may be removed afterwards. Their order
  // decides which album plays which one.
  for (const auto& file : audio_files) audio_.push_back(std::make_shared<const std::string>(read_file(file)));
  bootstrap_ = bootstrap_json();
  install(server);
}

// Album 12, track 3 gives "t01203". The stream and gain routes accept only six-character ids,
// which limits a usable shape to 1000 albums of 100 tracks.
std::string FakeServerLibrary::track_id(std::size_t album, std::size_t track) {
  return "t" + padded(album, 3) + padded(track, 2);
}
std::string FakeServerLibrary::album_title(std::size_t album) { return "Album " + padded(album, 3); }
std::string FakeServerLibrary::artist_name(std::size_t artist) { return "Artist " + padded(artist, 2); }

// Depends on the shape alone, so the same shape gives the same text. The values are joined without
// JSON escaping, which holds only while the generated names contain no quotes or backslashes.
// `artists` must not be zero if there are tracks, as it is used as a divisor.
std::string FakeServerLibrary::bootstrap_json_of(const FakeLibraryShape& shape) {
  std::string json = R"({"library":{"tracks":[)";
  // The server's own order is not the program's: albums go out last first.
  for (std::size_t a = shape.albums; a-- > 0;) {
    for (std::size_t t = 0; t < shape.tracks_per_album; ++t) {
      const std::string id = track_id(a, t);
      // A comma goes before each track but the first: the text ends in '[' before the first one
      // and in '}' after each.
      if (json.back() == '}') json += ',';
      // Ids count from 0 but titles and track numbers from 1: track 0 is "Song 01" with
      // track_number 1. Album 12 with 10 artists belongs to "Artist 02".
      json += R"({"id":")" + id + R"(","path":"tessan-track:)" + id + R"(","title":"Song )" + padded(t + 1, 2) +
              R"(","artist":")" + artist_name(a % shape.artists) + R"(","album":")" + album_title(a) +
              R"(","album_artist":")" + artist_name(a % shape.artists) + R"(","duration_seconds":)" +
              std::to_string(shape.track_seconds) + R"(,"format":"mp3","disc_number":1,"track_number":)" +
              std::to_string(t + 1) + R"(,"genre":"Ambient","year":2001,"play_count":0})";
    }
  }
  // With fewer albums than artists some artists have no album: 10 artists and 3 albums give an
  // artist_count of 3.
  json += R"(],"track_count":)" + std::to_string(shape.albums * shape.tracks_per_album) + R"(,"album_count":)" +
          std::to_string(shape.albums) + R"(,"artist_count":)" + std::to_string(std::min(shape.artists, shape.albums)) +
          "}";
  json += R"(,"playlists":[],"playback_session":{"queue_paths":[],"base_queue_paths":[],"current_index":0,)"
          R"("position_seconds":0.0,"paused":true,"repeat_mode":"off","shuffle_enabled":false},)"
          R"("library_change":{"version":1,"changedAt":"2024-05-01T12:00:00Z","changeSource":"scan"}})";
  return json;
}

std::optional<std::string> FakeServerLibrary::shared_session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

// Does not count as an upload, so session_uploads() still tells what clients sent. The text is
// stored unchecked and must be valid JSON, because the session route splices it into its answer.
void FakeServerLibrary::set_shared_session(std::string json) {
  std::lock_guard lock(mutex_);
  session_ = std::move(json);
}

std::size_t FakeServerLibrary::session_uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

// The library answer with the shared session in the library's own form
// (track references instead of ids).
std::string FakeServerLibrary::bootstrap_answer() const {
  std::lock_guard lock(mutex_);
  if (!session_) return bootstrap_;
  const auto shared = nlohmann::json::parse(*session_, nullptr, false);
  // Text that does not parse is no object either, so it leaves the plain library answer in place.
  if (!shared.is_object()) return bootstrap_;
  // A missing list gives an empty queue.
  const auto references = [&](const char* key) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : shared.value(key, nlohmann::json::array()))
      list.push_back("tessan-track:" + id.get<std::string>());
    return list;
  };
  nlohmann::json answer = nlohmann::json::parse(bootstrap_);
  // Replaces the whole session object. Fields the client left out get the same defaults as in
  // bootstrap_json_of(), so keep the two in step.
  answer["playback_session"] = {{"queue_paths", references("queueTrackIds")},
                                {"base_queue_paths", references("baseQueueTrackIds")},
                                {"current_index", shared.value("currentIndex", 0)},
                                {"position_seconds", shared.value("positionSeconds", 0.0)},
                                {"paused", shared.value("paused", true)},
                                {"repeat_mode", shared.value("repeatMode", "off")},
                                {"shuffle_enabled", shared.value("shuffleEnabled", false)}};
  return answer.dump();
}

void FakeServerLibrary::install(FakeLibraryServer& server) {
  server.on("GET", "/api/tessan/desktop/bootstrap",
            [this](const RecordedRequest&, const RouteParams&) { return Reply::json(200, bootstrap_answer()); });
  server.on("GET", "/api/stream/:id", [this](const RecordedRequest& request, const RouteParams& params) {
    const auto album = album_of(params.at("id"));
    // The test for no audio must come before the modulo below, which would otherwise divide by
    // zero.
    if (!album || *album >= shape_.albums || audio_.empty()) return Reply::json(404, R"({"error":"Track not found"})");
    // The tracks of an album share one file, and albums take the files in turn: with 3 files,
    // album 4 plays file 1.
    return ranged(*audio_[*album % audio_.size()], request.header("Range"));
  });
  server.on("GET", "/api/tessan/desktop/track-gain/:id", [this](const RecordedRequest&, const RouteParams& params) {
    const auto album = album_of(params.at("id"));
    if (!album || *album >= shape_.albums) return Reply::json(404, R"({"error":"No gain"})");
    return Reply::json(200, R"({"gain_db":-3.5})");
  });
  server.on("GET", "/api/tessan/playback-session", [this](const RecordedRequest&, const RouteParams&) {
    std::lock_guard lock(mutex_);
    if (!session_) return Reply::json(404, R"({"error":"No shared session"})");
    return Reply::json(200, R"({"playbackSession":)" + *session_ + "}");
  });
  // The body is stored as sent and replaces the earlier session whole; the last upload wins.
  server.on("PUT", "/api/tessan/playback-session", [this](const RecordedRequest& request, const RouteParams&) {
    std::lock_guard lock(mutex_);
    session_ = request.body;
    ++uploads_;
    return Reply::json(200, R"({"playback_session":)" + *session_ + "}");
  });
}

}  // namespace dusklane::fakes
