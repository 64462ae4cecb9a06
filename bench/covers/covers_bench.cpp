// Cover lookups for a generated library of 1,000 tracks in 100 album folders
// (MP3, FLAC, M4A and Ogg Vorbis in turn), each with an embedded 1000×1000
// JPEG and no sidecar: the time of one get_cover_art call (settings, the
// library check, the folder search, the tag read and the data URL) and of
// the file search alone, as median and 95th percentile per cover.
//
//   covers_bench [work-folder]   (default: ./covers-bench, regenerated if empty)

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "info/commands.hpp"
#include "library/library_store.hpp"
#include "library/scan.hpp"
#include "media/cover_finder.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "platform/secret/no_password_store.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kAlbums = 100;
constexpr int kTracksPerAlbum = 10;
constexpr const char* kExtensions[] = {"mp3", "flac", "m4a", "ogg"};
// Matched to kExtensions by position, so a format is added or moved in both arrays together. The
// muxer is named outright; ipod is the one that writes M4A.
constexpr const char* kCodecArgs[] = {"-c:a libmp3lame -b:a 32k -f mp3", "-c:a flac -f flac",
                                      "-c:a aac -b:a 32k -f ipod", "-c:a libvorbis -f ogg"};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A file that cannot be opened gives an empty vector, not an error.
TagLib::ByteVector read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// The caller gets a raw pointer and hands it to a TagLib file or tag, which then owns and deletes
// it.
TagLib::FLAC::Picture* flac_picture(const TagLib::ByteVector& jpeg) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setData(jpeg);
  picture->setMimeType("image/jpeg");
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  return picture;
}

bool embed(const fs::path& file, const std::string& extension, const TagLib::ByteVector& jpeg) {
  if (extension == "mp3") {
    TagLib::MPEG::File mpeg(file.c_str());
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setPicture(jpeg);
    frame->setMimeType("image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    // Passing true creates the ID3v2 tag when the file has none; the tag takes ownership of the
    // frame.
    mpeg.ID3v2Tag(true)->addFrame(frame);
    // Writes the ID3v2 tag alone and leaves other tags in the file as they are.
    return mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
  }
  if (extension == "flac") {
    TagLib::FLAC::File flac(file.c_str());
    flac.addPicture(flac_picture(jpeg));
    return flac.save();
  }
  if (extension == "m4a") {
    TagLib::MP4::File mp4(file.c_str());
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, jpeg));
    mp4.tag()->setItem("covr", covers);
    return mp4.save();
  }
  // Every extension not handled above is opened as Ogg Vorbis, so a new format needs its own
  // branch before this point. Vorbis comments take the same picture structure as FLAC.
  TagLib::Ogg::Vorbis::File ogg(file.c_str());
  ogg.tag()->addPicture(flac_picture(jpeg));
  return ogg.save();
}

bool generate(const fs::path& music) {
  const fs::path seeds = music / ".seeds";
  fs::create_directories(seeds);
  const fs::path cover = seeds / "cover.jpg";
  if (!run("ffmpeg -nostdin -loglevel error -y -f lavfi -i mandelbrot=s=1000x1000 -frames:v 1 -q:v 3 -f image2 '" +
           cover.string() + "'")) {
    return false;
  }
  const TagLib::ByteVector jpeg = read_bytes(cover);
  // Each format is encoded and tagged once, as a half-second seed, and the tracks are copies of
  // the seeds: four encodes serve 1,000 files. Embedding comes second in the condition, so it runs
  // only on a seed that ffmpeg managed to write.
  for (std::size_t i = 0; i < std::size(kExtensions); ++i) {
    const fs::path seed = seeds / (std::string("seed.") + kExtensions[i]);
    if (!run(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.5 ") +
             kCodecArgs[i] + " '" + seed.string() + "'") ||
        !embed(seed, kExtensions[i], jpeg)) {
      return false;
    }
  }
  // Counts across albums, so the format rotation does not restart in each folder: album 0 begins
  // with mp3, while album 1 begins at 10 % 4 = 2, which is m4a.
  int made = 0;
  for (int album = 0; album < kAlbums; ++album) {
    const fs::path folder = music / ("Album " + std::to_string(album));
    fs::create_directories(folder);
    for (int track = 1; track <= kTracksPerAlbum; ++track, ++made) {
      const std::string extension = kExtensions[made % std::size(kExtensions)];
      fs::copy_file(seeds / ("seed." + extension), folder / (std::to_string(track) + " Song." + extension),
                    fs::copy_options::overwrite_existing);
    }
  }
  std::printf("cover picture: %ju bytes\n", static_cast<std::uintmax_t>(jpeg.size()));
  return true;
}

// Takes the values by copy because it sorts them, and needs at least one, since size() - 1 would
// wrap round on an empty list. The rank is rounded to the nearest index: with 1,000 values, a
// share of 0.95 gives 949.05 + 0.5, cut to index 949, and 0.5 gives index 500.
double percentile(std::vector<double> values, double share) {
  std::ranges::sort(values);
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Runs `lookup` once per track; false when any lookup found no cover.
bool measure(const char* label, const std::vector<std::string>& tracks,
             const std::function<bool(const std::string&)>& lookup) {
  std::vector<double> milliseconds;
  milliseconds.reserve(tracks.size());
  for (const std::string& track : tracks) {
    const auto started = std::chrono::steady_clock::now();
    const bool found = lookup(track);
    // The clock is read before the result is checked, so reporting a failure never counts towards
    // a lookup's time.
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!found) {
      std::fprintf(stderr, "no cover for %s\n", track.c_str());
      return false;
    }
  }
  std::printf("%-34s median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n", label, percentile(milliseconds, 0.5),
              percentile(milliseconds, 0.95), *std::ranges::max_element(milliseconds));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path("covers-bench"));
  const fs::path music = work / "music";
  // The first album folder stands for the whole library. It is created only after all seeds are
  // ready, so a run that failed while making them generates again. After changing the counts,
  // formats or picture, delete the music folder, or the old files are used.
  if (!fs::exists(music / "Album 0")) {
    std::printf("generating %d tracks under %s\n", kAlbums * kTracksPerAlbum, music.c_str());
    if (!generate(music)) {
      std::fprintf(stderr, "could not generate the library\n");
      return 1;
    }
  }
  const fs::path db_path = work / "app" / "library.sqlite";
  // The store is rebuilt on every run, together with anything else in its folder, while the
  // generated music is kept.
  fs::remove_all(db_path.parent_path());
  fs::create_directories(db_path.parent_path());
  dusklane::secret::MemorySecretStore secrets;
  if (!dusklane::db::init_database(db_path, secrets)) return 1;
  auto scan = dusklane::library::scan_folder(music.string());
  std::vector<std::string> tracks;
  // The paths are copied out before the scan is moved into the store below. Lookups then use the
  // same spelling of each path that the scan produced.
  for (const auto& file : scan.tracks) tracks.push_back(file.path);
  if (!dusklane::library::apply_folder_scan(db_path, music.string(), std::move(scan))) return 1;
  std::printf("%zu tracks in the library\n", tracks.size());

  // The choice a library of local folders makes: the settings are read, and
  // there is no catalogue.
  const dusklane::CatalogChoice no_catalog = [&]() -> dusklane::TextResult<std::unique_ptr<dusklane::LibraryCatalog>> {
    dusklane::secret::NoPasswordStore no_password;
    // The loaded settings are not used; only the reading matters here, as part of the timed call.
    TRY(dusklane::as_text(dusklane::db::load_settings(db_path, no_password)));
    return nullptr;
  };
  const auto command = [&](const std::string& track) {
    auto cover = dusklane::info::get_cover_art(db_path, no_catalog, track);
    // An error, a missing cover and a cover from any source but the tag all count as failures, so
    // a stray picture file cannot pass for the embedded one.
    return cover && *cover && (*cover)->source == "embedded";
  };
  // Works from the track's path alone, without the database or the catalogue choice, so its gap to
  // the full command shows what those layers add.
  const auto search = [](const std::string& track) {
    auto cover = dusklane::media::find_cover_for(track);
    return cover && *cover;
  };
  // The second round repeats the same lookups on files the first has already read, so comparing
  // the two shows the effect of warm caches. Within a round the full command goes first, and its
  // failure skips the search and ends the benchmark with status 1.
  for (int round = 1; round <= 2; ++round) {
    std::printf("round %d\n", round);
    if (!measure("  get_cover_art", tracks, command) || !measure("  file search and tag read alone", tracks, search)) {
      return 1;
    }
  }
  return 0;
}
