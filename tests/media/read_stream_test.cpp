// The read stream under the tag library: it answers seeks and reads as the
// tag library's own file stream does, and files whose sizes send the parser
// to impossible places are read in bounded time and memory.

#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <taglib/tfilestream.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "audio_fixtures.hpp"
#include "media/read_stream.hpp"
#include "media/track_reader.hpp"

namespace dusklane::media {
namespace {

using namespace library::testing;
using Position = TagLib::IOStream::Position;

std::string text_of(const TagLib::ByteVector& bytes) { return std::string(bytes.data(), bytes.size()); }

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadStream, SeeksAndReadsAsTheTagLibraryFileStream) {
  TempDir dir;
  const fs::path file = dir / "bytes.bin";
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  write_file(file, bytes);

  struct Seek {
    long offset;
    Position from;
  };
  // Each case starts at position 5.
  const std::pair<const char*, Seek> cases[] = {
      {"before the start", {-1, Position::Beginning}},
      {"back past the start", {-10, Position::Current}},
      {"from the end past the start", {-201, Position::End}},
      {"long overflow from here", {LONG_MAX, Position::Current}},
      {"long overflow from the end", {LONG_MAX, Position::End}},
      {"lowest long from the end", {LONG_MIN, Position::End}},
      {"past the end", {1000, Position::Beginning}},
      {"to the end", {0, Position::End}},
      {"back from the end", {-3, Position::End}},
      {"forward from here", {7, Position::Current}},
  };
  for (const auto& [name, seek] : cases) {
    SCOPED_TRACE(name);
    ReadStream ours(file.string());
    TagLib::FileStream theirs(file.c_str(), true);
    ours.seek(5);
    theirs.seek(5);
    ours.seek(seek.offset, seek.from);
    theirs.seek(seek.offset, seek.from);
    EXPECT_EQ(ours.tell(), theirs.tell());
    EXPECT_EQ(text_of(ours.readBlock(4)), text_of(theirs.readBlock(4)));
    EXPECT_EQ(ours.tell(), theirs.tell());
  }
}

// A stream that ends the (child) process once the parser has made more
// calls than any sane reading of a small file needs.
class BudgetStream final : public TagLib::IOStream {
 public:
  static constexpr int kOverBudget = 3;

  BudgetStream(const std::string& path, long budget) : stream_(path), budget_(budget) {}

  TagLib::FileName name() const override { return stream_.name(); }
  TagLib::ByteVector readBlock(unsigned long length) override {
    spend();
    return stream_.readBlock(length);
  }
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return stream_.isOpen(); }
  void seek(long offset, Position position) override {
    spend();
    stream_.seek(offset, position);
  }
  long tell() const override { return stream_.tell(); }
  long length() override { return stream_.length(); }
  void truncate(long) override {}

 private:
  void spend() {
    if (--budget_ < 0) std::_Exit(kOverBudget);
  }

  ReadStream stream_;
  long budget_;
};

// The offset of the first atom named `name`, looking inside the containers
// that lead to the tags and the sample tables.
std::optional<std::size_t> find_atom(const std::string& bytes, std::string_view name, std::size_t from,
                                     std::size_t to) {
  static constexpr std::string_view kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta", "ilst"};
  while (from + 8 <= to) {
    const std::uint32_t size = (std::uint32_t{static_cast<unsigned char>(bytes[from])} << 24) |
                               (std::uint32_t{static_cast<unsigned char>(bytes[from + 1])} << 16) |
                               (std::uint32_t{static_cast<unsigned char>(bytes[from + 2])} << 8) |
                               static_cast<unsigned char>(bytes[from + 3]);
    const std::string_view type = std::string_view(bytes).substr(from + 4, 4);
    if (type == name) return from;
    if (size < 8) return std::nullopt;
    if (std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers)) {
      const std::size_t body = from + 8 + (type == "meta" ? 4 : 0);
      if (std::optional<std::size_t> inner = find_atom(bytes, name, body, std::min<std::size_t>(from + size, to))) {
        return inner;
      }
    }
    from += size;
  }
  return std::nullopt;
}

std::string big_endian_bytes(std::uint64_t value, int count) {
  std::string out;
  for (int i = count - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A size that points past any file: read as "go to offset + size", the sum
// no longer fits a long. A stream that turns such a seek into a seek to the
// start makes the parser read the file again and again: endlessly at the top
// level (memory grows without limit), ever deeper inside a container (until
// the stack overflows).
TEST(ReadStreamDeathTest, Mp4AtomSizesPastAnyFileAreReadInBoundedWork) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  const std::string original = file_bytes(make_audio(Format::m4a, dir / "original.m4a"));
  struct Case {
    std::string_view atom;
    bool large_size;  // the 64-bit size form (size 1, then eight bytes)
    std::uint64_t size;
  };
  const Case cases[] = {
      {"free", true, 0x7FFFFFFFFFFFFFF0},                                      // top level
      {"mdat", true, 0x7FFFFFFFFFFFFFFF}, {"mvhd", true, 0x7FFFFFFFFFFFFFF0},  // inside moov
      {"stts", true, 0x7FFFFFFFFFFFFFF0},                                      // deep inside the sample table
      {"mvhd", false, 0x80000000},        {"udta", false, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atom) + (c.large_size ? " 64-bit " : " 32-bit ") + std::to_string(c.size));
    const std::optional<std::size_t> at = find_atom(original, c.atom, 0, original.size());
    ASSERT_TRUE(at);
    std::string damaged = original;
    if (c.large_size) {
      damaged.replace(*at, 4, big_endian_bytes(1, 4));
      damaged.insert(*at + 8, big_endian_bytes(c.size, 8));
    } else {
      damaged.replace(*at, 4, big_endian_bytes(c.size, 4));
    }
    const fs::path file = dir / "damaged.m4a";
    write_file(file, damaged);
    EXPECT_EXIT(
        {
          BudgetStream stream(file.string(), 100'000);
          TagLib::MP4::File parsed(&stream, true, TagLib::AudioProperties::Average);
          (void)parsed.isValid();
          const FileTrack track = read_track(file.string());
          std::_Exit(track.path == file.string() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace dusklane::media
