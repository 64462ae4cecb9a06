// Reading one file: every format's own item names, properties, the number,
// BPM and source-tag rules, and files that cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "audio_fixtures.hpp"
#include "media/audio_file.hpp"
#include "media/container_info.hpp"
#include "media/tag_writer.hpp"
#include "media/track_reader.hpp"

namespace dusklane::media {
namespace {

using namespace library::testing;

struct FormatCase {
  Format format;
  void (*set)(const fs::path&, const Fields&);
  Fields tags;
};

// The same track written with each format's own names.
TEST(ReadTrack, GenericItemsOfEveryTagFormat) {
  TempDir dir;
  const Fields kPlainId3v2{{"TIT2", "Song"}, {"TPE1", "Artist"}, {"TALB", "Album"}, {"TPE2", "Band"}, {"TPOS", "1"},
                           {"TRCK", "5"},    {"TDRC", "1999"},   {"TCON", "Rock"},  {"TBPM", "174"}};
  const FormatCase cases[] = {
      {Format::mp3,
       set_id3v2,
       {{"TIT2", "Song"},
        {"TPE1", "Artist"},
        {"TALB", "Album"},
        {"TPE2", "Band"},
        {"TPOS", "1/2"},
        {"TRCK", "5/12"},
        {"TDRC", "1999-04-01"},
        {"TCON", "Rock"},
        {"TBPM", "174"}}},
      {Format::flac,
       set_xiph,
       {{"TITLE", "Song"},
        {"ARTIST", "Artist"},
        {"ALBUM", "Album"},
        {"ALBUMARTIST", "Band"},
        {"DISCNUMBER", "1"},
        {"TRACKNUMBER", "5"},
        {"DATE", "1999"},
        {"GENRE", "Rock"},
        {"BPM", "174"}}},
      {Format::ogg,
       set_xiph,
       {{"TITLE", "Song"},
        {"ARTIST", "Artist"},
        {"ALBUM", "Album"},
        {"ALBUMARTIST", "Band"},
        {"DISCNUMBER", "1"},
        {"TRACKNUMBER", "5"},
        {"YEAR", "1999"},
        {"GENRE", "Rock"},
        {"BPM", "174"}}},
      {Format::opus,
       set_xiph,
       {{"TITLE", "Song"},
        {"ARTIST", "Artist"},
        {"ALBUM", "Album"},
        {"ALBUMARTIST", "Band"},
        {"DISCNUMBER", "1"},
        {"TRACKNUMBER", "5"},
        {"DATE", "1999"},
        {"GENRE", "Rock"},
        {"BPM", "174"}}},
      {Format::m4a,
       set_mp4,
       {{"\u00a9nam", "Song"},
        {"\u00a9ART", "Artist"},
        {"\u00a9alb", "Album"},
        {"aART", "Band"},
        {"disk", "1/2"},
        {"trkn", "5/12"},
        {"\u00a9day", "1999"},
        {"\u00a9gen", "Rock"},
        {"tmpo", "174"}}},
      {Format::wav, set_id3v2, kPlainId3v2},
      {Format::aiff, set_id3v2, kPlainId3v2},
      {Format::aac, set_id3v2, kPlainId3v2},
  };
  for (const FormatCase& c : cases) {
    const fs::path file = make_audio(c.format, dir / ("99 Other." + extension_of(c.format)));
    c.set(file, c.tags);
    const FileTrack track = read_track(file);
    SCOPED_TRACE(extension_of(c.format));
    EXPECT_TRUE(track.readable);
    EXPECT_EQ(track.title, "Song");
    EXPECT_EQ(track.artist, "Artist");
    EXPECT_EQ(track.album, "Album");
    EXPECT_EQ(track.album_artist, "Band");
    EXPECT_EQ(track.disc_number, 1);
    EXPECT_EQ(track.track_number, 5);
    EXPECT_EQ(track.year, 1999);
    EXPECT_EQ(track.genre, "Rock");
    EXPECT_EQ(track.bpm, 174);
    EXPECT_EQ(track.duration_seconds, 1u);
    EXPECT_TRUE(track.sample_rate.has_value());
    EXPECT_EQ(track.format, text_upper(extension_of(c.format)));
  }
}

TEST(ReadTrack, ApeAndRiffInfoTagsWhenNoPrimaryTag) {
  TempDir dir;
  const fs::path mp3 = make_audio(Format::mp3, dir / "a.mp3");
  set_ape(mp3, {{"Title", "Ape Song"}, {"Track", "3/9"}, {"Genre", "Jazz"}, {"Tags", "cd rip"}});
  FileTrack ape = read_track(mp3);
  EXPECT_EQ(ape.title, "Ape Song");
  EXPECT_EQ(ape.track_number, 3);
  EXPECT_EQ(ape.genre, "Jazz");
  EXPECT_EQ(ape.source_tags, std::vector<std::string>{"cd-rip"});

  const fs::path wav = make_audio(Format::wav, dir / "b.wav");
  set_riff_info(wav, {{"INAM", "Info Song"}, {"IART", "Info Artist"}, {"IPRT", "4"}, {"IGNR", "Folk"}});
  FileTrack info = read_track(wav);
  EXPECT_EQ(info.title, "Info Song");
  EXPECT_EQ(info.artist, "Info Artist");
  EXPECT_EQ(info.track_number, 4);
  EXPECT_EQ(info.genre, "Folk");
  EXPECT_EQ(info.bit_depth, 16);
}

TEST(ReadTrack, AiffTextChunksAndFallbacks) {
  TempDir dir;
  // ffmpeg writes the title and author as NAME and AUTH chunks.
  const fs::path aiff = dir / "x.aiff";
  process_ffmpeg_aiff_with_text(aiff, "Chunk Title", "Chunk Author");
  FileTrack track = read_track(aiff);
  EXPECT_EQ(track.title, "Chunk Title");
  EXPECT_EQ(track.artist, "Chunk Author");
  EXPECT_EQ(track.bit_depth, 16);

  // An ID3v2 tag takes precedence over the text chunks.
  set_id3v2(aiff, {{"TIT2", "Tag Title"}});
  EXPECT_EQ(read_track(aiff).title, "Tag Title");
  EXPECT_EQ(read_track(aiff).artist, std::nullopt);
}

TEST(ReadTrack, BpmSourceTagsAndVinyl) {
  TempDir dir;
  const fs::path flac = make_audio(Format::flac, dir / "v.flac");
  set_xiph(flac, {{"TAGS", "Vinyl; needle-drop; flac"}, {"BITS_PER_SAMPLE", "x"}});
  FileTrack vinyl = read_track(flac);
  EXPECT_EQ(vinyl.source_tags, (std::vector<std::string>{"vinyl-rip", "FLAC"}));
  EXPECT_TRUE(vinyl.is_vinyl_rip);

  // A comment that is exactly "vinyl" matches and appends the literal tag;
  // a sentence mentioning vinyl does not.
  const fs::path mp3 = make_audio(Format::mp3, dir / "c.mp3");
  set_id3v2(mp3, {{"COMM", "vinyl"}, {"TXXX:Source", "web rip"}});
  FileTrack comment = read_track(mp3);
  EXPECT_TRUE(comment.is_vinyl_rip);
  EXPECT_EQ(comment.source_tags, (std::vector<std::string>{"web-rip", "vinyl"}));
  const fs::path sentence = make_audio(Format::mp3, dir / "s.mp3");
  set_id3v2(sentence, {{"COMM", "Ripped from vinyl"}});
  EXPECT_FALSE(read_track(sentence).is_vinyl_rip);

  // MP4: the free-form BPM item comes before tmpo.
  const fs::path m4a = make_audio(Format::m4a, dir / "b.m4a");
  set_mp4(m4a, {{"----:com.apple.iTunes:BPM", "90.4"}, {"tmpo", "120"}, {"----:com.apple.iTunes:TAGS", "Live"}});
  FileTrack mp4 = read_track(m4a);
  EXPECT_EQ(mp4.bpm, 90);
  EXPECT_EQ(mp4.source_tags, std::vector<std::string>{"live"});
}

// Tags far beyond anything a real library holds: a 10 MB text is cut to
// 64 KiB at a character boundary; of 100,000 source tags in one text, and of
// thousands given one per item, the first 1,000 are taken.
TEST(ReadTrack, OversizeTagTextsAreCutAndListsCapped) {
  TempDir dir;
  std::string huge;
  while (huge.size() < 10'000'000) huge += "\u20AC";  // three bytes: 64 KiB ends inside one
  const std::string cut_huge = huge.substr(0, kMaxTagTextBytes - kMaxTagTextBytes % 3);
  std::string in_one_text;
  Fields one_per_item;
  std::vector<std::string> first_tags;
  for (int i = 0; i < 100'000; ++i) {
    const std::string tag = "s" + std::to_string(i);
    in_one_text += (i == 0 ? "" : ",") + tag;
    // Writing a file with 100,000 items takes the tag library minutes in a
    // sanitizer build; three times the limit shows the cap as well.
    if (one_per_item.size() < 3 * kMaxTagValues) one_per_item.emplace_back("TAGS", tag);
    if (first_tags.size() < kMaxTagValues) first_tags.push_back(tag);
  }

  // Compared whole, so that a failure does not print megabytes.
  auto is_cut_huge = [&](const std::optional<std::string>& text) { return text == cut_huge; };

  const fs::path one_text = make_audio(Format::flac, dir / "one-text.flac");
  set_xiph(one_text, {{"TITLE", huge}, {"TAGS", in_one_text}});
  const FileTrack from_one_text = read_track(one_text);
  EXPECT_TRUE(is_cut_huge(from_one_text.title)) << from_one_text.title.size();
  EXPECT_EQ(from_one_text.source_tags, first_tags);

  const fs::path many_items = make_audio(Format::mp3, dir / "many-items.mp3");
  Fields frames;
  for (const auto& [key, tag] : one_per_item) frames.emplace_back("TXXX:TAGS", tag);
  frames.emplace_back("TIT2", huge);
  frames.emplace_back("TCON", huge);
  set_id3v2(many_items, frames);
  const FileTrack from_many_items = read_track(many_items);
  EXPECT_TRUE(is_cut_huge(from_many_items.title)) << from_many_items.title.size();
  EXPECT_TRUE(is_cut_huge(from_many_items.genre));
  EXPECT_EQ(from_many_items.source_tags, first_tags);
  Result<AudioFile> audio = AudioFile::open(many_items, AudioFile::Access::read_only);
  ASSERT_TRUE(audio);
  const TagView view = audio->tags().front()->read();
  EXPECT_EQ(std::count_if(view.items.begin(), view.items.end(),
                          [](const TagItem& item) { return item.free_form_key == "TAGS"; }),
            static_cast<std::ptrdiff_t>(kMaxTagValues));

  // A full list still takes the vinyl mark, in place of its last value.
  const fs::path vinyl = make_audio(Format::ogg, dir / "vinyl.ogg");
  one_per_item.emplace_back("COMMENT", "vinyl");
  set_xiph(vinyl, one_per_item);
  const FileTrack marked = read_track(vinyl);
  EXPECT_TRUE(marked.is_vinyl_rip);
  ASSERT_EQ(marked.source_tags.size(), kMaxTagValues);
  EXPECT_EQ(marked.source_tags.back(), "vinyl");
}

TEST(ReadTrack, AiffTextChunksAreCutAndDamagedLengthsEndTheWalk) {
  TempDir dir;
  const fs::path aiff = dir / "long.aiff";
  std::string long_title;
  while (long_title.size() < 100'000) long_title += "\u20AC";
  process_ffmpeg_aiff_with_text(aiff, long_title, "Author");
  std::optional<AiffText> text = read_aiff_text(aiff);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->name == long_title.substr(0, kMaxTagTextBytes - kMaxTagTextBytes % 3))
      << (text->name ? text->name->size() : 0);
  EXPECT_EQ(text->author, "Author");

  // A chunk length near 4 GiB, inside a FORM that claims to go on: summed
  // in 32 bits the walk no longer moved and never ended.
  std::string bytes = [&] {
    std::ifstream in(make_audio(Format::aiff, dir / "plain.aiff"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (std::uint32_t length : {0xFFFFFFF8u, 0xFFFFFFF7u}) {
    SCOPED_TRACE(length);
    std::string damaged = bytes + "JUNK";
    for (int shift = 24; shift >= 0; shift -= 8) damaged += static_cast<char>((length >> shift) & 0xFF);
    damaged += std::string(64, '\0');
    damaged.replace(4, 4, "\x7F\xFF\xFF\xFF");
    const fs::path file = dir / "damaged.aiff";
    write_file(file, damaged);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
          ::alarm(10);  // a walk that never ends fails here, not at the test's deadline
          std::_Exit(read_aiff_text(file) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(ReadTrack, BitDepthFromPropertiesStreamInfoOrTagItems) {
  TempDir dir;
  const fs::path flac24 = make_audio(Format::flac24, dir / "hi.flac");
  EXPECT_EQ(read_track(flac24).bit_depth, 24);
  std::optional<FlacStreamInfo> info = read_flac_stream_info(flac24);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bit_depth, 24);
  EXPECT_EQ(info->sample_rate, 44100u);
  // An ID3v2 tag in front of "fLaC" hides the stream header from this reader.
  set_id3v2(flac24, {{"TIT2", "x"}});
  EXPECT_FALSE(read_flac_stream_info(flac24));

  const fs::path mp3 = make_audio(Format::mp3, dir / "d.mp3");
  set_id3v2(mp3, {{"TXXX:Bit-Depth", "24-bit"}, {"TXXX:BITDEPTH", "99"}});
  EXPECT_EQ(read_track(mp3).bit_depth, 24);
}

TEST(ReadTrack, UnreadableFilesYieldPathFields) {
  TempDir dir;
  write_file(dir / "Disc 2" / "03 Empty.mp3", "");
  write_file(dir / "Disc 2" / "04 Garbage.flac", std::string(5000, '\x5a'));
  fs::copy_file(make_audio(Format::mp3, dir / "src.mp3"), dir / "Disc 2" / "05 Mislabelled.m4a");
  fs::copy_file(make_audio(Format::m4a, dir / "src.m4a"), dir / "Disc 2" / "06 Song.alac");
  const fs::path m4a = make_audio(Format::m4a, dir / "trunc.m4a");
  fs::resize_file(m4a, fs::file_size(m4a) / 3);
  const fs::path truncated = dir / "Disc 2" / "07 Truncated.m4a";
  fs::rename(m4a, truncated);

  for (const char* name : {"03 Empty.mp3", "04 Garbage.flac", "05 Mislabelled.m4a", "06 Song.alac"}) {
    FileTrack track = read_track(dir / "Disc 2" / name);
    SCOPED_TRACE(name);
    EXPECT_FALSE(track.readable);
    EXPECT_EQ(track.duration_seconds, std::nullopt);
    EXPECT_EQ(track.disc_number, 2);
    EXPECT_EQ(track.title, std::string(name).substr(0, std::string(name).rfind('.')));
  }
  EXPECT_EQ(read_track(dir / "Disc 2" / "06 Song.alac").format, "ALAC");
  EXPECT_EQ(read_track(truncated).track_number, 7);  // whatever the tag library makes of it, no crash
}

// Cut and damaged copies of every format never crash the reader; whatever it
// makes of them, the path-derived fields are always there.
TEST(ReadTrack, TruncatedAndCorruptedFilesOfEveryFormat) {
  TempDir dir;
  for (Format format : all_formats()) {
    const fs::path original = make_audio(format, dir / ("whole." + extension_of(format)));
    ASSERT_TRUE(write_track_source_tags(original, {"vinyl", "cd"}));  // damage a tag as well as the audio
    const std::string bytes = [&] {
      std::ifstream in(original, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::vector<std::string> variants;
    for (std::size_t cut : {std::size_t{4}, std::size_t{12}, std::size_t{64}, std::size_t{700}, bytes.size() / 2}) {
      variants.push_back(bytes.substr(0, std::min(cut, bytes.size())));
    }
    std::string scrambled = bytes;
    for (std::size_t i = 8; i < scrambled.size(); i += 97) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    variants.push_back(scrambled);
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const fs::path file = dir / ("0" + std::to_string(i + 1) + " Damaged." + extension_of(format));
      write_file(file, variants[i]);
      const FileTrack track = read_track(file);
      SCOPED_TRACE(file.filename().string());
      EXPECT_EQ(track.track_number, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(track.format, text_upper(extension_of(format)));
      if (!track.readable) {
        EXPECT_EQ(track.duration_seconds, std::nullopt);
      }
      // Whatever the damage, no length beyond what the bytes can hold.
      if (track.duration_seconds) {
        EXPECT_LE(*track.duration_seconds, variants[i].size() / 2);
      }
    }
  }
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Headers mutated to claim lengths and sample rates the file cannot carry:
// the track keeps its tags and shows no length or rate rather than nonsense.
TEST(ReadTrack, DamagedHeadersGiveNoLengthOrRateRatherThanNonsense) {
  TempDir dir;
  using Mutate = void (*)(std::string&, std::size_t);
  // `at`: where the format's header field block starts.
  const Mutate flac_samples = [](std::string& b, std::size_t at) {
    // Total samples: the low 36 bits of STREAMINFO's fourth 8-byte field.
    b[at + 21] = static_cast<char>(b[at + 21] | 0x0F);
    for (std::size_t i = 22; i < 26; ++i) b[at + i] = '\xFF';
  };
  const Mutate flac_rate = [](std::string& b, std::size_t at) {
    b[at + 18] = '\xFF';
    b[at + 19] = '\xFF';
    b[at + 20] = static_cast<char>(b[at + 20] | 0xF0);
  };
  const Mutate wav_rate = [](std::string& b, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) b[at + 12 + i] = i == 3 ? '\x7F' : '\xFF';
  };
  const Mutate aiff_rate = [](std::string& b, std::size_t at) {
    // 2147483647 as an 80-bit extended float.
    const unsigned char rate[10] = {0x40, 0x1D, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 10; ++i) b[at + 16 + i] = static_cast<char>(rate[i]);
  };
  const struct {
    const char* name;
    Format format;
    const char* marker;  // the header the mutation is placed from
    Mutate mutate;
    bool keeps_rate;
  } cases[] = {
      {"18 days of FLAC", Format::flac, "fLaC", flac_samples, true},
      {"FLAC at 1 MHz", Format::flac, "fLaC", flac_rate, false},
      {"WAV at 2147483647 Hz", Format::wav, "fmt ", wav_rate, false},
      {"AIFF at 2147483647 Hz", Format::aiff, "COMM", aiff_rate, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = make_audio(c.format, dir / ("04 Damaged." + extension_of(c.format)));
    ASSERT_TRUE(write_track_source_tags(file, {"cd"}));
    const FileTrack whole = read_track(file);
    ASSERT_EQ(whole.duration_seconds, 1u);
    ASSERT_EQ(whole.sample_rate, 44100u);

    std::string bytes = file_bytes(file);
    const std::size_t at = bytes.find(c.marker);
    ASSERT_NE(at, std::string::npos);
    c.mutate(bytes, at);
    write_file(file, bytes);
    const FileTrack damaged = read_track(file);
    EXPECT_TRUE(damaged.readable);
    EXPECT_EQ(damaged.duration_seconds, std::nullopt);
    EXPECT_EQ(damaged.sample_rate, c.keeps_rate ? std::optional<std::uint32_t>(44100) : std::nullopt);
    EXPECT_EQ(damaged.source_tags, whole.source_tags);
    EXPECT_EQ(damaged.track_number, 4);
  }
}

TEST(ReadTrack, RawAacDurationFromAdtsFrames) {
  TempDir dir;
  const fs::path aac = make_audio(Format::aac, dir / "r.aac");
  std::optional<AdtsInfo> info = read_adts_info(aac);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rate, 44100u);
  EXPECT_GE(info->duration_milliseconds, 1000u);
  EXPECT_LT(info->duration_milliseconds, 1100u);
  write_file(dir / "fake.aac", "not audio at all");
  EXPECT_FALSE(read_track(dir / "fake.aac").readable);
}

}  // namespace
}  // namespace dusklane::media
