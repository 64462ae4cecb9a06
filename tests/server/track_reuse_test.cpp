// Reading a server library's tracks through the records of the last read:
// the list is the one a plain read gives, the unchanged records are the last
// read's own, and a faulty list fails as a plain read does.

#include "server/track_reuse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/library.hpp"

namespace dusklane::server {
namespace {

std::string track_text(const std::string& id, const std::string& title) {
  return R"({"id":")" + id + R"(","path":"tessan-track:)" + id + R"(","title":")" + title + R"(","play_count":0})";
}

std::string list_text(const std::vector<std::string>& tracks) {
  std::string text = "[";
  for (const std::string& track : tracks) text += (text.size() > 1 ? ",\n  " : "") + track;
  return text + "]";
}

struct Read {
  TrackList tracks;
  std::shared_ptr<const TrackTexts> texts;
};

Read read_through(const std::string& text, const TrackTexts* before) {
  auto after = std::make_shared<TrackTexts>();
  json::TextReader reader(text);
  Read read;
  EXPECT_TRUE(read_tracks_reusing(reader, before, *after, read.tracks) && reader.finish()) << reader.fault().text();
  read.texts = std::move(after);
  return read;
}

// The indexes of `read`'s records that are records of `before`.
std::vector<std::size_t> taken_from(const TrackList& read, const TrackList& before) {
  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < read.size(); ++i) {
    for (const Track& old : before) {
      if (&read[i] == &old) taken.push_back(i);
    }
  }
  return taken;
}

TEST(TrackReuse, TakesTheRecordsWhoseTextsAreUnchangedAndReadsTheRest) {
  const std::string a = track_text("a", "A"), b = track_text("b", "B"), c = track_text("c", "C"),
                    d = track_text("d", "D"), e = track_text("e", "E");
  const Read first = read_through(list_text({a, b, c, d}), nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> next;
    std::vector<std::size_t> taken;
  };
  const std::vector<Case> cases = {
      {"unchanged", {a, b, c, d}, {0, 1, 2, 3}},
      {"one record edited", {a, track_text("b", "B, rated"), c, d}, {0, 2, 3}},
      {"one record added", {a, e, b, c, d}, {0, 2, 3, 4}},
      {"one record removed", {a, c, d}, {0, 1, 2}},
      {"the first edited and the last removed", {track_text("a", "A2"), b, c}, {1, 2}},
      {"every record new", {e}, {}},
  };
  for (const Case& step : cases) {
    const Read next = read_through(list_text(step.next), first.texts.get());
    EXPECT_EQ(next.tracks, json::from_json_text<TrackList>(list_text(step.next)).value()) << step.what;
    EXPECT_EQ(taken_from(next.tracks, first.tracks), step.taken) << step.what;
  }
}

TEST(TrackReuse, ARunOfReadsKeepsTakingFromTheLastOne) {
  const std::string a = track_text("a", "A"), b = track_text("b", "B");
  const Read first = read_through(list_text({a, b}), nullptr);
  const Read second = read_through(list_text({a, track_text("b", "B2")}), first.texts.get());
  const Read third = read_through(list_text({a, track_text("b", "B2")}), second.texts.get());
  EXPECT_EQ(taken_from(third.tracks, second.tracks), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(&third.tracks[0], &first.tracks[0]);
  EXPECT_EQ(third.tracks[1].title, "B2");
}

// Each read of a run is put in path order as a stable sort of a plain read
// would put it, whether the order of the read before is taken or not.
TEST(TrackReuse, EachReadIsPutInPathOrderKeepingTheOrderOfEqualPaths) {
  const std::string a = track_text("a", "A"), b = track_text("b", "B"), c = track_text("c", "C"),
                    d = track_text("d", "D");
  const std::vector<std::vector<std::string>> run = {
      {d, b, c, a},
      {d, b, c, a},                            // unchanged: the last order is taken
      {d, track_text("b", "B, rated"), c, a},  // an edit moves no path
      {d, c, b, a},                            // two paths swapped places
      {d, c, track_text("e", "E"), a},         // a path replaced by another
      {d, track_text("a", "A, first"), c, a},  // two records of one path
      {d, track_text("a", "A, first"), c, a},
      {d, c, a},  // one removed
  };
  std::shared_ptr<const TrackTexts> before;
  for (const std::vector<std::string>& texts : run) {
    const std::string text = list_text(texts);
    auto after = std::make_shared<TrackTexts>();
    json::TextReader reader(text);
    TrackList tracks;
    ASSERT_TRUE(read_tracks_reusing(reader, before.get(), *after, tracks) && reader.finish()) << text;
    put_in_path_order(tracks, before.get(), *after);

    TrackList expected = json::from_json_text<TrackList>(text).value();
    expected.stable_sort([](const Track& x, const Track& y) { return x.path < y.path; });
    EXPECT_EQ(tracks, expected) << text;
    before = std::move(after);
  }
}

TEST(TrackReuse, AFaultyListFailsAsAPlainReadDoes) {
  const std::string a = track_text("a", "A");
  const Read first = read_through(list_text({a}), nullptr);
  // Track "b" with `rest` after its path.
  const auto b = [&](const std::string& rest) {
    return list_text({a, R"({"id":"b","path":"tessan-track:b",)" + rest});
  };
  for (const std::string& text : {
           b(R"("title":7,"play_count":0})"),    // a wrong type
           b(R"("play_count":0})"),              // a missing field
           b(R"("title":"B" "play_count":0})"),  // no comma
           list_text({a}).substr(0, 30),         // cut short
           std::string("[") + a + ",]",          // a trailing comma
           // Faults between balanced brackets, which only a full read finds.
           b(R"("title":"B","play_count":0])"),         // a wrong bracket
           b(R"("title":"B\q","play_count":0})"),       // a bad escape
           b(R"("title":"B","play_count":0,})"),        // a trailing comma in the record
           b(R"("title":"B","play_count":01})"),        // a bad number
           b("\"title\":\"B\x01\",\"play_count\":0}"),  // a control character
       }) {
    auto after = std::make_shared<TrackTexts>();
    json::TextReader reader(text);
    TrackList tracks;
    const bool read = read_tracks_reusing(reader, first.texts.get(), *after, tracks) && reader.finish();
    const auto plain = json::from_json_text<TrackList>(text);
    ASSERT_FALSE(read) << text;
    ASSERT_FALSE(plain) << text;
    EXPECT_EQ(reader.fault().text(), plain.error().full_text()) << text;
  }
}

}  // namespace
}  // namespace dusklane::server
