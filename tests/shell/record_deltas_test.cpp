#include "shell/record_deltas.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "json/text_reader.hpp"

namespace dusklane::shell {
namespace {

constexpr std::size_t kRecords = 40;

std::string record(std::size_t i, std::string_view rating = "null") {
  return R"({"path":"/music/A \"B\" ] }/)" + std::to_string(i) + R"(.flac","tags":["x\\"],"rating":)" +
         std::string(rating) + "}";
}

std::vector<std::string> records() {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < kRecords; ++i) list.push_back(record(i));
  return list;
}

std::string answer(const std::vector<std::string>& list, std::string_view playlists = "[]") {
  std::string tracks;
  for (const std::string& r : list) tracks += (tracks.empty() ? "" : ",") + r;
  return R"({"settings":{"roots":["[{"]},"library":{"track_count":)" + std::to_string(list.size()) +
         R"(,"tracks":[)" + tracks + R"(]},"playlists":)" + std::string(playlists) + "}";
}

std::vector<std::string> texts_of(std::string_view text, std::size_t offset) {
  std::vector<std::string> texts;
  const auto spans = json::array_at(text, offset);
  EXPECT_TRUE(spans) << text;
  if (!spans) return texts;
  for (const json::TextSpan& element : spans->elements) texts.emplace_back(text.substr(element.offset, element.size));
  return texts;
}

struct Rebuilt {
  std::string text;
  std::set<std::size_t> changed;
};

// What the page makes of a delta: the base records with the changed ones
// put in, inside the answer's frame.
Rebuilt rebuild(const std::string& delta, std::vector<std::string> base) {
  const std::string_view names[] = {"changed"};
  Rebuilt rebuilt;
  for (const std::string& change : texts_of(delta, *json::find_array(delta, names))) {
    const auto index_and_record = texts_of(change, 0);
    const std::size_t index = std::stoul(index_and_record.at(0));
    base.at(index) = index_and_record.at(1);
    rebuilt.changed.insert(index);
  }
  const std::string_view frame_key = "\"frame\":";
  const std::string frame = delta.substr(delta.find(frame_key) + frame_key.size(),
                                         delta.size() - delta.find(frame_key) - frame_key.size() - 1);
  const std::string_view path[] = {"library", "tracks"};
  const std::size_t at = *json::find_array(frame, path);
  EXPECT_EQ(frame.substr(at, 2), "[]");
  std::string tracks;
  for (const std::string& r : base) tracks += (tracks.empty() ? "" : ",") + r;
  rebuilt.text = frame.substr(0, at + 1) + tracks + frame.substr(at + 1);
  return rebuilt;
}

class RecordDeltasTest : public ::testing::Test {
 protected:
  // Sends the base list in full to a page that holds none; its list id.
  std::uint64_t send_base() {
    auto shaped = deltas_.shape(answer(records()), 0);
    EXPECT_FALSE(shaped.base);
    EXPECT_EQ(shaped.pointer, "/library/tracks");
    EXPECT_EQ(shaped.text, answer(records()));
    deltas_.remember(shaped, shaped.text);
    return shaped.list;
  }

  RecordDeltas deltas_{{"/library/tracks", "/bootstrap/library/tracks"}};
};

TEST_F(RecordDeltasTest, AnAnswerCloseToTheHeldListIsSentAsItsChangesAndRebuildsToTheSameText) {
  const struct {
    std::set<std::size_t> rated;
    std::string playlists;
  } cases[] = {
      {{}, "[]"},
      {{0}, "[]"},
      {{kRecords - 1}, "[]"},
      {{0, 17, kRecords - 1}, "[]"},
      {{}, R"([{"name":"Late \"]\" Ferries","tracks":[]}])"},
      {{3}, R"([{"name":"x","tracks":[]}])"},
  };
  for (const auto& c : cases) {
    const std::uint64_t base = send_base();
    auto list = records();
    for (std::size_t i : c.rated) list[i] = record(i, "4");
    const std::string full = answer(list, c.playlists);
    const auto shaped = deltas_.shape(full, base);
    ASSERT_EQ(shaped.base, base) << full;
    EXPECT_NE(shaped.list, base);
    EXPECT_EQ(shaped.pointer, "/library/tracks");
    EXPECT_LT(shaped.text.size(), full.size() / 2);
    const Rebuilt rebuilt = rebuild(shaped.text, records());
    EXPECT_EQ(rebuilt.text, full);
    EXPECT_EQ(rebuilt.changed, c.rated);
  }
}

TEST_F(RecordDeltasTest, AnswersInFullWhereNoDeltaIsPossible) {
  const std::uint64_t base = send_base();
  auto fewer = records();
  fewer.pop_back();
  const struct {
    const char* what;
    std::string text;
    std::uint64_t held;
  } cases[] = {
      {"a record fewer", answer(fewer), base},
      {"a page that holds no list", answer(records()), 0},
      {"a list never sent", answer(records()), base + 100},
  };
  for (const auto& c : cases) {
    const auto shaped = deltas_.shape(c.text, c.held);
    EXPECT_FALSE(shaped.base) << c.what;
    EXPECT_EQ(shaped.text, c.text) << c.what;
    EXPECT_NE(shaped.list, base) << c.what;
  }
}

TEST_F(RecordDeltasTest, EveryAnswerIsTheNextBaseHoweverManyRecordsChanged) {
  const std::uint64_t base = send_base();
  auto all = records();
  for (std::size_t i = 0; i < kRecords; ++i) all[i] = record(i, "5");
  const auto every = deltas_.shape(answer(all), base);
  ASSERT_EQ(every.base, base);
  EXPECT_EQ(rebuild(every.text, records()).changed.size(), kRecords);

  auto one_more = all;
  one_more[9] = record(9, "1");
  const auto shaped = deltas_.shape(answer(one_more), every.list);
  ASSERT_EQ(shaped.base, every.list);
  const Rebuilt rebuilt = rebuild(shaped.text, all);
  EXPECT_EQ(rebuilt.text, answer(one_more));
  EXPECT_EQ(rebuilt.changed, std::set<std::size_t>{9});

  // A list of another length goes in full, its records compared and so known.
  one_more.pop_back();
  const auto full = deltas_.shape(answer(one_more), shaped.list);
  ASSERT_FALSE(full.base);
  EXPECT_FALSE(full.unnoted_at);
  auto after = one_more;
  after[2] = record(2, "2");
  const auto next = deltas_.shape(answer(after), full.list);
  ASSERT_EQ(next.base, full.list);
  EXPECT_EQ(rebuild(next.text, one_more).changed, std::set<std::size_t>{2});
}

TEST_F(RecordDeltasTest, OnlyTheLastFewListsAreKept) {
  const std::uint64_t oldest = send_base();
  for (int i = 0; i < 4; ++i) send_base();
  EXPECT_FALSE(deltas_.shape(answer(records()), oldest).base);
}

TEST_F(RecordDeltasTest, FindsTheRecordsWhereverTheAnswerKindCarriesThem) {
  const std::string state = R"({"bootstrap":)" + answer(records()) + "}";
  auto shaped = deltas_.shape(state, 0);
  EXPECT_EQ(shaped.pointer, "/bootstrap/library/tracks");
  deltas_.remember(shaped, state);
  // An edit's answer has them one level up, and is a delta against the same list.
  auto list = records();
  list[5] = record(5, "3");
  EXPECT_EQ(deltas_.shape(answer(list), shaped.list).base, shaped.list);

  const std::string other = R"({"items":[1,2,3],"library":{"albums":[]}})";
  const auto plain = deltas_.shape(other, shaped.list);
  EXPECT_TRUE(plain.pointer.empty());
  EXPECT_FALSE(plain.base);
  EXPECT_EQ(plain.text, other);
}

}  // namespace
}  // namespace dusklane::shell
