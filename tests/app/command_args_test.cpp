/*
 * Drives command arguments through the bridge, from JSON text to the parameters of a function and
 * back to an answer. The commands return what they received, so a wrongly decoded value shows up
 * in the answer. Answers and errors are compared as whole texts, which means that a change of
 * wording breaks a test. An empty optional from call says that no command has the name, while ok
 * set to false says that the command was found but an argument was refused or the function failed.
 * No test registers the application state, which is how the failure of take_state is reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "app/command_args.hpp"
#include "models/models.hpp"

namespace dusklane {
namespace {

using testing::call;

// Commands that answer what they were given, one per argument kind.
std::vector<CommandSpec> echo_commands() {
  // The argument descriptors stand in the order of the lambda's parameters, and each one that
  // reads JSON names the key its parameter comes from. Swapping two of the same type would still
  // compile but feed each parameter from the wrong key.
  constexpr auto sync = RunMode::sync;
  // take_move answers from * 100 + to, so a swap would show: 1 and 2 give 102, not 201. arg::app
  // and arg::state name no key, so their commands depend on nothing in the JSON.
  return {
      command(
          "take_index", sync, [](std::uint64_t index) { return index; }, arg::unsigned_integer("index")),
      command(
          "take_position", sync, [](double seconds) { return seconds; }, arg::number("positionSeconds")),
      command(
          "take_flag", sync, [](bool flag) { return flag; }, arg::boolean("muted")),
      command(
          "take_rating", sync,
          [](const std::string& path, std::optional<std::int64_t> rating) {
            // An absent rating becomes "none", which keeps it apart from a rating of 0: an empty
            // path with 0 gives "|0".
            return path + "|" + (rating ? std::to_string(*rating) : "none");
          },
          arg::text("path"), arg::optional_signed_integer("rating")),
      command(
          "take_bpm", sync, [](std::int64_t bpm) { return bpm; }, arg::signed_integer("bpm")),
      command(
          "take_page", RunMode::async,
          [](std::uint64_t limit, std::optional<std::uint64_t> offset, std::optional<std::string> barcode) {
            return std::to_string(limit) + "|" + (offset ? std::to_string(*offset) : "none") + "|" +
                   barcode.value_or("none");
          },
          arg::unsigned_integer("limit"), arg::optional_unsigned_integer("offset"), arg::optional_text("barcode")),
      command(
          "take_paths", sync, [](const std::vector<std::string>& paths) { return paths; }, arg::text_list("paths")),
      command(
          "take_repeat", sync, [](RepeatMode mode) { return mode; }, arg::value_of<RepeatMode>("repeatMode")),
      command(
          "take_format", RunMode::async, [](std::optional<CollectionOwnedFormat> f) { return f; },
          arg::optional_value_of<CollectionOwnedFormat>("ownedFormat")),
      command(
          "take_settings", sync, [](const AppSettings& s) { return s.library_roots; },
          arg::value_of<AppSettings>("settings")),
      command(
          "take_move", sync, [](std::uint64_t from, std::uint64_t to) { return from * 100 + to; },
          arg::unsigned_integer("fromIndex"), arg::unsigned_integer("toIndex")),
      command(
          "take_playlist", sync,
          [](const std::string& name, const std::vector<std::string>& paths) {
            return name + "|" + std::to_string(paths.size());
          },
          arg::text("name"), arg::text_list("trackPaths")),
      command("take_nothing", sync, []() -> TextResult<void> { return {}; }),
      command(
          "take_app", sync, [](const AppHandle& handle) { return handle.version(); }, arg::app),
      command(
          "take_state", sync, [](AppState&) { return true; }, arg::state),
      command("fail_plainly", sync, []() -> TextResult<std::string> { return std::unexpected("Track not found"); }),
  };
}

// One row is one call. A successful answer is JSON, so a text comes back in quotes, while an error
// is compared as plain text.
struct Case {
  const char* command;
  const char* args;  // nullptr: a raw byte body
  bool ok;
  const char* answer;  // JSON result, or the exact error text
};

// args is null for a byte body, and a std::string must not be built from a null pointer, so those
// rows print a fixed word instead.
std::string describe(const Case& c) { return std::string(c.command) + " " + (c.args ? c.args : "<bytes>"); }

TEST(ArgumentDecoding, EveryKindAcceptsAndRefusesAsSpecified) {
  // Stays empty for the whole test. take_state therefore fails with its "state not managed" error,
  // while the other commands show that they do not need the state.
  ManagedState states;
  const CommandBridge bridge(echo_commands(), states);
  // Two faults are kept apart. A value of the wrong kind is an invalid type, so 1.5 and even 2.0
  // are refused for an integer. An integer outside the range is an invalid value, as -1 is for u64
  // and 9223372036854775808, one above the largest i64, is for i64. The largest u64,
  // 18446744073709551615, must come back digit for digit, which a detour through double would not
  // give. The other direction is allowed: 12 is accepted as a number and answered as 12.0.
  const Case cases[] = {
      // unsigned integer
      {"take_index", R"({"index":7})", true, "7"},
      {"take_index", R"({"index":18446744073709551615})", true, "18446744073709551615"},
      {"take_index", R"({})", false,
       "invalid args `index` for command `take_index`: command take_index missing required key index"},
      {"take_index", R"({"index":null})", false,
       "invalid args `index` for command `take_index`: invalid type: null, expected u64"},
      {"take_index", R"({"index":-1})", false,
       "invalid args `index` for command `take_index`: invalid value: integer `-1`, expected u64"},
      {"take_index", R"({"index":1.5})", false,
       "invalid args `index` for command `take_index`: invalid type: floating point `1.5`, expected u64"},
      {"take_index", R"({"index":2.0})", false,
       "invalid args `index` for command `take_index`: invalid type: floating point `2.0`, expected u64"},
      {"take_index", R"({"index":"3"})", false,
       "invalid args `index` for command `take_index`: invalid type: string \"3\", expected u64"},
      {"take_index", R"({"index":3,"unread":true})", true, "3"},
      // number: integers are converted
      {"take_position", R"({"positionSeconds":12})", true, "12.0"},
      {"take_position", R"({"positionSeconds":-0.25})", true, "-0.25"},
      {"take_position", R"({"positionSeconds":"12"})", false,
       "invalid args `positionSeconds` for command `take_position`: invalid type: string \"12\", expected f64"},
      // boolean
      {"take_flag", R"({"muted":false})", true, "false"},
      {"take_flag", R"({"muted":0})", false,
       "invalid args `muted` for command `take_flag`: invalid type: integer `0`, expected a boolean"},
      // text and optional signed integer: absent and null are the same
      {"take_rating", R"({"path":"/a.flac"})", true, "\"/a.flac|none\""},
      {"take_rating", R"({"path":"/a.flac","rating":null})", true, "\"/a.flac|none\""},
      {"take_rating", R"({"path":"","rating":0})", true, "\"|0\""},
      {"take_rating", R"({"rating":3})", false,
       "invalid args `path` for command `take_rating`: command take_rating missing required key path"},
      {"take_rating", R"({"path":null})", false,
       "invalid args `path` for command `take_rating`: invalid type: null, expected a string"},
      {"take_rating", R"({"path":"/a","rating":2.5})", false,
       "invalid args `rating` for command `take_rating`: invalid type: floating point `2.5`, expected i64"},
      // signed integer: negative accepted, too large refused as a value
      {"take_bpm", R"({"bpm":-120})", true, "-120"},
      {"take_bpm", R"({"bpm":9223372036854775808})", false,
       "invalid args `bpm` for command `take_bpm`: invalid value: integer `9223372036854775808`, expected i64"},
      // optional unsigned integer and optional text on an async command
      {"take_page", R"({"limit":25})", true, "\"25|none|none\""},
      {"take_page", R"({"limit":25,"offset":50,"barcode":"0724"})", true, "\"25|50|0724\""},
      {"take_page", R"({"offset":50})", false,
       "invalid args `limit` for command `take_page`: command take_page missing required key limit"},
      {"take_page", R"({"limit":25,"offset":-5})", false,
       "invalid args `offset` for command `take_page`: invalid value: integer `-5`, expected u64"},
      // list of texts
      {"take_paths", R"({"paths":[]})", true, "[]"},
      {"take_paths", R"({"paths":["/a","/b"]})", true, R"(["/a","/b"])"},
      {"take_paths", R"({"paths":["/a",1]})", false,
       "invalid args `paths` for command `take_paths`: invalid type: integer `1`, expected a string"},
      {"take_paths", R"({"paths":"/a"})", false,
       "invalid args `paths` for command `take_paths`: invalid type: string \"/a\", expected a sequence"},
      // enumeration
      {"take_repeat", R"({"repeatMode":"one"})", true, "\"one\""},
      {"take_repeat", R"({"repeatMode":"repeat"})", false,
       "invalid args `repeatMode` for command `take_repeat`: unknown variant `repeat`, expected one of "
       "`off`, `one`, `all`"},
      {"take_repeat", R"({"repeatMode":1})", false,
       "invalid args `repeatMode` for command `take_repeat`: invalid type: integer `1`, expected string or map"},
      {"take_format", R"({})", true, "null"},
      {"take_format", R"({"ownedFormat":"cassette"})", true, "\"cassette\""},
      {"take_format", R"({"ownedFormat":"tape"})", false,
       "invalid args `ownedFormat` for command `take_format`: unknown variant `tape`, expected one of "
       "`vinyl`, `cd`, `cassette`, `digital`"},
      // record: the record reader's own fault
      {"take_settings", R"({"settings":null})", false,
       "invalid args `settings` for command `take_settings`: invalid type: null, expected struct AppSettings"},
      // order: the first argument that fails is the only one named
      {"take_move", R"({})", false,
       "invalid args `fromIndex` for command `take_move`: command take_move missing required key fromIndex"},
      {"take_move", R"({"fromIndex":1,"toIndex":"2"})", false,
       "invalid args `toIndex` for command `take_move`: invalid type: string \"2\", expected u64"},
      // arguments that are not an object: required ones are missing, optional ones absent
      {"take_index", R"([7])", false,
       "invalid args `index` for command `take_index`: command take_index missing required key index"},
      {"take_format", R"("cassette")", true, "null"},
      // a raw byte body
      {"take_rating", nullptr, false,
       "invalid args `path` for command `take_rating`: command take_rating expected a value for key path "
       "but the IPC call used a bytes payload"},
      {"take_format", nullptr, false,
       "invalid args `ownedFormat` for command `take_format`: command take_format expected a value for key "
       "ownedFormat but the IPC call used a bytes payload"},
      {"take_nothing", nullptr, true, "null"},
      {"take_app", nullptr, true, "\"9.8.7\""},
      // the state, and a function's own failure
      {"take_state", R"({})", false,
       "state not managed for field `state` on command `take_state`. Register the application state "
       "during setup before this command is used."},
      {"fail_plainly", R"({})", false, "Track not found"},
  };
  for (const auto& c : cases) {
    // nullopt sends a byte body. A command that reads a key is then refused even if the key is
    // optional, whereas in JSON that is not an object an optional key counts as absent:
    // take_format answers null for the text "cassette". take_nothing and take_app read no key and
    // accept the bytes.
    const auto answer = call(bridge, c.command, c.args ? std::optional<std::string>(c.args) : std::nullopt);
    ASSERT_TRUE(answer) << describe(c);
    EXPECT_EQ(answer->ok, c.ok) << describe(c) << " -> " << answer->text;
    EXPECT_EQ(answer->text, c.answer) << describe(c);
  }
}

TEST(ArgumentDecoding, RecordFieldFaultsNameTheField) {
  ManagedState states;
  const CommandBridge bridge(echo_commands(), states);
  AppSettings settings;
  settings.library_roots = {"/music"};
  // The record is written by the program's own serialiser, so the test keeps sending a complete
  // record when AppSettings gains a field.
  const auto good = call(bridge, "take_settings", R"({"settings":)" + json::to_json(settings) + "}");
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->ok) << good->text;
  EXPECT_EQ(good->text, R"(["/music"])");

  auto without_roots = *json::parse(json::to_json(settings));
  auto& members = without_roots.as_object();
  // Taking one member out of a complete record leaves a single possible fault, so the error must
  // name library_roots. The argument is still given as `settings`, since that is the key the
  // record was read from.
  std::erase_if(members, [](const auto& member) { return member.first == "library_roots"; });
  const auto missing = call(bridge, "take_settings", R"({"settings":)" + json::to_json(without_roots) + "}");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->text, "invalid args `settings` for command `take_settings`: missing field `library_roots`");
}

// Argument text that cannot be read as a whole is answered with the
// reader's reason against the key whose value holds the fault, never as if
// an argument were missing, and never against a key that is fine.
TEST(ArgumentDecoding, UnreadableArgumentTextNamesTheKeyAtFault) {
  ManagedState states;
  const CommandBridge bridge(echo_commands(), states);
  // The enclosing object is one level and the 127 brackets bring the depth to 128. The text before
  // them takes 9 columns, so the last opening bracket stands at column 9 + 127 = 136, where the
  // error points.
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  const std::string long_text = std::string(70000, 'x');
  // Text that cannot be parsed is reported against the key that holds the fault, even if the
  // command does not read that key, as with "other" and "x". With toIndex written first, toIndex
  // is named although fromIndex is the first argument. Columns count from 1 and mark where the
  // reader stopped: in that row 1e400 fills columns 12 to 16 and the error says 16.
  const struct {
    const char* command;
    std::string args;
    const char* key;
    std::string fault;
  } cases[] = {
      {"take_paths", R"({"other":)" + deep + R"(,"paths":[]})", "other",
       "recursion limit exceeded at line 1 column 136"},
      {"take_paths", R"({"paths":["\ud800"]})", "paths", "lone leading surrogate in hex escape at line 1 column 18"},
      {"take_paths", R"({"paths":[], "x":1e999})", "x", "number out of range at line 1 column 22"},
      {"take_paths", R"({"paths":[)", "paths", "EOF while parsing a list at line 1 column 10"},
      {"take_paths", R"({"paths":[")" + long_text + R"("]})", "paths",
       "a text of 70000 bytes is longer than the 65536 bytes allowed"},
      {"take_paths", R"({"paths":["/music/a\u0000b"]})", "paths", "a text must not contain a NUL character"},
      // The fault lies in a later argument than the first one read.
      {"take_rating", R"({"path":"/a.flac","rating":NaN})", "rating", "expected value at line 1 column 28"},
      {"take_rating", R"({"path":"\ud800","rating":1})", "path",
       "lone leading surrogate in hex escape at line 1 column 16"},
      {"take_playlist", R"({"name":"Mix","trackPaths":[")" + long_text + R"("]})", "trackPaths",
       "a text of 70000 bytes is longer than the 65536 bytes allowed"},
      {"take_move", R"({"fromIndex":1,"toIndex":1e400})", "toIndex", "number out of range at line 1 column 30"},
      {"take_move", R"({"toIndex":1e400,"fromIndex":1})", "toIndex", "number out of range at line 1 column 16"},
      // A fault between members belongs to no key: the first argument gets it.
      {"take_move", R"({"fromIndex":1 "toIndex":2})", "fromIndex", "expected `,` or `}` at line 1 column 16"},
  };
  for (const auto& c : cases) {
    const auto answer = call(bridge, c.command, c.args);
    ASSERT_TRUE(answer) << c.args;
    EXPECT_FALSE(answer->ok) << c.args;
    // Only the first 80 characters of the arguments are printed on a failure, because some rows
    // hold a text of 70000.
    EXPECT_EQ(answer->text, "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: " + c.fault)
        << c.args.substr(0, 80);
  }
  // Exactly 65536 bytes are accepted, so the limit itself is still allowed.
  EXPECT_TRUE(call(bridge, "take_paths", R"({"paths":[")" + std::string(65536, 'x') + R"("]})")->ok);
  // A member no command reads may hold any text.
  EXPECT_EQ(call(bridge, "take_paths", R"({"note":"a\u0000b","paths":["/a"]})")->text, R"(["/a"])");
}

TEST(ArgumentDecoding, NamesMatchExactly) {
  ManagedState states;
  const CommandBridge bridge(echo_commands(), states);
  // No trimming, no change of case and no match on a prefix: "take" is shorter than the real name
  // and "take_indexes" longer, and neither finds it. The empty name finds nothing either.
  for (const char* name : {"Take_index", "take_index ", " take_index", "take", "take_indexes", ""}) {
    // The optional itself is tested here, not its ok flag: an unknown name gives no answer at all,
    // whereas a refused argument still gives one.
    EXPECT_FALSE(call(bridge, name, R"({"index":1})")) << '"' << name << '"';
  }
  EXPECT_TRUE(call(bridge, "take_index", R"({"index":1})"));
}

}  // namespace
}  // namespace dusklane
