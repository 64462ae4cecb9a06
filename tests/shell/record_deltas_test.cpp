#include "shell/record_deltas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "support/record_lines.hpp"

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

constexpr std::array<const char*, 3> kKeys = {"path", "tags", "rating"};

// Records as JSON texts, the same when their texts are.
class TextRecords final : public AnswerRecords {
 public:
  explicit TextRecords(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  std::size_t size() const override { return texts_.size(); }
  bool same_as(std::size_t i, const AnswerRecords& earlier) const override {
    return texts_[i] == dynamic_cast<const TextRecords&>(earlier).texts_[i];
  }
  std::vector<std::string> json_runs() const override {
    return runs_of([](const std::string& text, const std::string*) { return text; });
  }
  // A row's mask marks the values that the row before it in its run has.
  std::vector<std::string> row_runs() const override {
    return runs_of([](const std::string& text, const std::string* earlier) {
      const json::Value record = json::parse(text).value();
      const json::Value before = earlier ? json::parse(*earlier).value() : json::Value();
      std::uint64_t repeated = 0;
      std::string values;
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        const std::string value = json::to_json(*record.find(kKeys[k]));
        if (earlier && json::to_json(*before.find(kKeys[k])) == value) repeated |= 1u << k;
        else values += "," + value;
      }
      return "[" + std::to_string(repeated) + values + "]";
    });
  }
  std::string row_keys() const override { return R"(["path","tags","rating"])"; }
  std::string json_of(std::size_t i) const override { return texts_[i]; }

 private:
  // Two runs, the second one empty when there is one record. `form` is given
  // a record and the one before it in its run, if any.
  std::vector<std::string> runs_of(
      const std::function<std::string(const std::string&, const std::string*)>& form) const {
    std::vector<std::string> runs(2);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const bool second = i >= texts_.size() / 2;
      std::string& run = runs[second ? 1 : 0];
      const bool first_of_run = i == 0 || (second && i == texts_.size() / 2);
      run += (run.empty() ? "" : ",") + form(texts_[i], first_of_run ? nullptr : &texts_[i - 1]);
    }
    return runs;
  }

  std::vector<std::string> texts_;
};

std::string frame(std::size_t count, std::string_view playlists) {
  return R"({"settings":{"roots":["[{"]},"library":{"track_count":)" + std::to_string(count) +
         R"(,"tracks":[]},"playlists":)" + std::string(playlists) + "}";
}

JsonAnswer answer(const std::vector<std::string>& list, std::string_view playlists = "[]") {
  return {frame(list.size(), playlists), "/library/tracks", std::make_shared<TextRecords>(list)};
}

std::string whole(const std::vector<std::string>& list, std::string_view playlists = "[]") {
  return whole_text(answer(list, playlists));
}

// Puts `records` (JSON texts joined by commas) into the empty track list of
// `frame`.
json::Value with_records(const std::string& frame, const std::string& records) {
  const std::string_view tracks = R"("tracks":[])";
  const std::size_t at = frame.find(tracks);
  EXPECT_NE(at, std::string::npos) << frame;
  return json::parse(frame.substr(0, at + tracks.size() - 1) + records + frame.substr(at + tracks.size() - 1)).value();
}

// What the page makes of a whole list sent as lines.
json::Value read_lines(const std::string& text) {
  const record_lines::Read read = record_lines::read(text);
  std::string records;
  for (const std::string& record : read.records) records += (records.empty() ? "" : ",") + record;
  return with_records(json::to_json(json::parse(read.frame).value()), records);
}

struct Rebuilt {
  json::Value value;
  std::set<std::size_t> changed;
};

// What the page makes of a delta: the base records with the changed ones
// put in, inside the answer's frame.
Rebuilt rebuild(const std::string& delta, const std::vector<std::string>& base) {
  const json::Value parsed = json::parse(delta).value();
  std::vector<json::Value> list;
  for (const std::string& text : base) list.push_back(json::parse(text).value());
  Rebuilt rebuilt;
  EXPECT_EQ(parsed.find("length")->as_u64(), base.size());
  for (const json::Value& change : parsed.find("changed")->as_array()) {
    const std::size_t index = change.as_array().at(0).as_u64();
    list.at(index) = change.as_array().at(1);
    rebuilt.changed.insert(index);
  }
  std::string records;
  for (const json::Value& r : list) records += (records.empty() ? "" : ",") + json::to_json(r);
  rebuilt.value = with_records(json::to_json(*parsed.find("frame")), records);
  return rebuilt;
}

class RecordDeltasTest : public ::testing::Test {
 protected:
  // Sends the base list in full to a page that holds none; its list id.
  std::uint64_t send_base() {
    auto shaped = deltas_.shape(answer(records()), 0);
    EXPECT_FALSE(shaped.base);
    EXPECT_TRUE(shaped.lines);
    EXPECT_EQ(shaped.pointer, "/library/tracks");
    EXPECT_EQ(json::to_json(read_lines(shaped.text)), json::to_json(json::parse(whole(records())).value()));
    return shaped.list;
  }

  // Every whole list goes as lines here; the test below sends them whole.
  RecordDeltas deltas_{0};
};

TEST(RecordDeltas, AWholeListUpToTheLimitGoesAsOneText) {
  // The limit counts the rows' bytes, as the lines would hold them.
  std::size_t rows = 0;
  for (const std::string& run : TextRecords(records()).row_runs()) rows += run.size() + 3;
  for (const std::size_t lines_from : {rows, std::size_t{1} << 20}) {
    RecordDeltas deltas(lines_from);
    const auto shaped = deltas.shape(answer(records()), 0);
    EXPECT_FALSE(shaped.lines);
    EXPECT_EQ(shaped.text, whole(records()));
  }
  RecordDeltas deltas(rows - 1);
  EXPECT_TRUE(deltas.shape(answer(records()), 0).lines);
}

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
    const std::string full = whole(list, c.playlists);
    const auto shaped = deltas_.shape(answer(list, c.playlists), base);
    ASSERT_EQ(shaped.base, base) << full;
    EXPECT_NE(shaped.list, base);
    EXPECT_EQ(shaped.pointer, "/library/tracks");
    EXPECT_LT(shaped.text.size(), full.size() / 2);
    const Rebuilt rebuilt = rebuild(shaped.text, records());
    EXPECT_EQ(rebuilt.value, json::parse(full).value());
    EXPECT_EQ(rebuilt.changed, c.rated);
  }
}

TEST_F(RecordDeltasTest, AnswersInFullWhereNoDeltaIsPossible) {
  const std::uint64_t base = send_base();
  auto fewer = records();
  fewer.pop_back();
  const struct {
    const char* what;
    std::vector<std::string> list;
    std::uint64_t held;
  } cases[] = {
      {"a record fewer", fewer, base},
      {"no records", {}, base},
      {"a page that holds no list", records(), 0},
      {"a list never sent", records(), base + 100},
  };
  for (const auto& c : cases) {
    const auto shaped = deltas_.shape(answer(c.list), c.held);
    EXPECT_FALSE(shaped.base) << c.what;
    EXPECT_TRUE(shaped.lines) << c.what;
    EXPECT_EQ(json::to_json(read_lines(shaped.text)), json::to_json(json::parse(whole(c.list)).value())) << c.what;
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
  EXPECT_EQ(rebuilt.value, json::parse(whole(one_more)).value());
  EXPECT_EQ(rebuilt.changed, std::set<std::size_t>{9});

  // A list of another length goes in full, and is the base of the next.
  one_more.pop_back();
  const auto full = deltas_.shape(answer(one_more), shaped.list);
  ASSERT_FALSE(full.base);
  auto after = one_more;
  after[2] = record(2, "2");
  const auto next = deltas_.shape(answer(after), full.list);
  ASSERT_EQ(next.base, full.list);
  EXPECT_EQ(rebuild(next.text, one_more).changed, std::set<std::size_t>{2});
}

TEST_F(RecordDeltasTest, CallsSentTogetherAreEachAnsweredAgainstTheListTheyNamedWhileFewAreKept) {
  const std::uint64_t held = send_base();
  std::vector<std::uint64_t> answered;
  for (std::size_t i = 0; i < 3; ++i) {
    auto list = records();
    list[i] = record(i, "2");
    const auto shaped = deltas_.shape(answer(list), held);
    EXPECT_EQ(shaped.base, held);
    EXPECT_EQ(rebuild(shaped.text, records()).changed, std::set<std::size_t>{i});
    answered.push_back(shaped.list);
  }
  // The held list is the oldest of four kept: one more answer drops it.
  EXPECT_TRUE(deltas_.shape(answer(records()), answered.back()).base);
  EXPECT_FALSE(deltas_.shape(answer(records()), held).base);
}

TEST_F(RecordDeltasTest, AListSentInFullDropsTheListsBeforeIt) {
  const std::uint64_t first = send_base();
  const std::uint64_t second = send_base();
  EXPECT_TRUE(deltas_.shape(answer(records()), second).base);
  EXPECT_FALSE(deltas_.shape(answer(records()), first).base);
}

TEST_F(RecordDeltasTest, FindsTheRecordsWhereverTheAnswerKindCarriesThem) {
  const JsonAnswer state{R"({"bootstrap":)" + frame(kRecords, "[]") + "}", "/bootstrap/library/tracks",
                         std::make_shared<TextRecords>(records())};
  const auto shaped = deltas_.shape(state, 0);
  EXPECT_EQ(shaped.pointer, "/bootstrap/library/tracks");
  EXPECT_EQ(json::to_json(read_lines(shaped.text)), R"({"bootstrap":)" + whole(records()) + "}");
  // An edit's answer has them one level up, and is a delta against the same list.
  auto list = records();
  list[5] = record(5, "3");
  EXPECT_EQ(deltas_.shape(answer(list), shaped.list).base, shaped.list);

  const std::string other = R"({"items":[1,2,3],"library":{"albums":[]}})";
  const auto plain = deltas_.shape(JsonAnswer(other), shaped.list);
  EXPECT_TRUE(plain.pointer.empty());
  EXPECT_FALSE(plain.base);
  EXPECT_FALSE(plain.lines);
  EXPECT_EQ(plain.text, other);
}

}  // namespace
}  // namespace dusklane::shell
