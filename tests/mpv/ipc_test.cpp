// The request protocol against a fake player socket: answers among event
// lines, error answers, malformed and missing answers.

#include <gtest/gtest.h>

#include <cerrno>

#include "fakes/fake_mpv_socket.hpp"
#include "fakes/player_fixtures.hpp"
#include "json_values.hpp"
#include "mpv/ipc.hpp"

namespace dusklane::mpv {
namespace {

using fakes::FakeMpvSocket;

// Runs the request code against a fake player on a socket, where a handler supplied by the test
// decides the reply to a received line. Fixture joins the directory, the fake and a live
// connection, and the tests then send commands and look at the answer, the error, or the lines the
// fake recorded. Request ids come from one counter shared by all connections, so tests compare
// them with a starting value and not with fixed numbers.
struct Fixture {
  // Members are initialised in this order and destroyed in reverse: the directory must exist
  // before the socket file is placed in it, and the fake must be there before the connection is
  // made.
  fakes::TempDir dir;
  FakeMpvSocket socket;
  IpcConnection connection;

  explicit Fixture(FakeMpvSocket::Handler handler)
      : socket(dir / "mpv.sock", std::move(handler)),
        connection(std::move(*IpcConnection::connect(dir / "mpv.sock"))) {}
};

// The unused flag is how a handler asks the fake to close the connection after its reply.
std::string echo_data(const std::string& line, bool&) { return fakes::success_answer(line, "\"value\""); }

TEST(IpcRequest, IdsGrowByOneAcrossConnectionsAndFailures) {
  Fixture first(echo_data);
  Fixture failing([](const std::string& line, bool&) { return fakes::error_answer(line, "invalid parameter"); });
  // Taking an id here uses it up, so the first command gets the one after. If this call returns
  // 41, start is 42 and the three commands carry 42, 43 and 44, the refused one included.
  const auto start = next_request_id() + 1;
  ASSERT_TRUE(command(first.connection, {"get_property", "path"}));
  ASSERT_FALSE(command(failing.connection, {"get_property", "path"}));
  ASSERT_TRUE(command(first.connection, {"get_property", "path"}));

  std::vector<std::uint64_t> ids;
  for (const auto& line : first.socket.received()) ids.push_back(member(parse_json(line), "request_id").as_u64());
  for (const auto& line : failing.socket.received()) ids.push_back(member(parse_json(line), "request_id").as_u64());
  // The ids were gathered socket by socket, as start, start + 2, start + 1, so they need sorting
  // before the comparison.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{start, start + 1, start + 2}));
}

TEST(IpcRequest, SkipsEventsAndOtherAnswersBeforeItsOwn) {
  // The one reply holds four lines, and only the last carries the id of the request. The answer
  // for 999999 has data 1, so taking it by mistake would fail the null check at the end.
  Fixture fixture([](const std::string& line, bool&) {
    return std::string("{\"event\":\"idle\"}\n{\"request_id\":999999,\"error\":\"success\",\"data\":1}\n") +
           "{\"request_id\":-1,\"error\":\"success\"}\n" + fakes::success_answer(line);
  });
  auto answer = command(fixture.connection, {"stop"});
  ASSERT_TRUE(answer) << answer.error().full_text();
  EXPECT_TRUE(answer->is_null());
}

TEST(IpcRequest, KeepsBytesThatArriveAfterItsAnswerForTheNextRequest) {
  // The answer and half of an event line arrive in one read; the next
  // request must see the rest of that line as a whole line, not garbage.
  Fixture fixture(
      [](const std::string& line, bool&) { return fakes::success_answer(line, "1") + "{\"event\":\"audio-re"; });
  ASSERT_TRUE(command(fixture.connection, {"get_property", "volume"}));
  // This completes the event that the first reply left open, and it goes out before the second
  // request is sent. Had the connection dropped the first half, it would now read the rest as a
  // line that is not JSON and fail to decode it.
  fixture.socket.broadcast("config\"}\n");
  auto second = command(fixture.connection, {"get_property", "volume"});
  ASSERT_TRUE(second) << second.error().full_text();
}

TEST(IpcRequest, FailuresCarryTheProtocolMessages) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> reply;
    bool close_after;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"player error", [](auto& l) { return fakes::error_answer(l, "property unavailable"); }, false,
       "mpv IPC error: property unavailable"},
      {"not json", [](auto&) { return std::string("{not json\n"); }, false, "Unable to decode mpv IPC response"},
      {"blank line", [](auto&) { return std::string("   \n"); }, false, "mpv returned an empty IPC response"},
      {"closed", [](auto&) { return std::string(); }, true, "mpv returned an empty IPC response"},
      {"no result",
       [](auto& l) {
         // The reply repeats the id of the request but has no error member, so it is taken as the
         // right answer and then found incomplete, not skipped as foreign.
         auto id = json::to_json(member(parse_json(l), "request_id"));
         return "{\"request_id\":" + id + ",\"data\":3}\n";
       },
       false, "mpv IPC response did not include a command result"},
      {"silence", [](auto&) { return std::string(); }, false, "mpv IPC response timed out after 1500 ms"},
      // The player answers a line it cannot read with request id 0: that is
      // this request's answer, not one to wait past.
      {"unreadable request", [](auto&) { return std::string("{\"request_id\":0,\"error\":\"invalid parameter\"}\n"); },
       false, "mpv IPC error: invalid parameter"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps a closed or silent connection from spoiling the next one. An
    // empty reply means two things here: with close set the request sees the end of the stream,
    // without it the request waits until its time-out.
    Fixture fixture([&](const std::string& line, bool& close) {
      close = c.close_after;
      return c.reply(line);
    });
    auto answer = command(fixture.connection, {"get_property", "path"});
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(error_text(answer.error()), c.message) << c.name;
    // Only the silence is a time-out, which a retry may get past.
    EXPECT_EQ(is_recoverable_ipc_error(answer.error()), std::string_view(c.name) == "silence") << c.name;
  }
}

TEST(IpcRequest, RefusesPayloadsThatAreNotObjects) {
  Fixture fixture(echo_data);
  auto answer = request(fixture.connection, json::Value::Array{"stop"});
  ASSERT_FALSE(answer);
  EXPECT_EQ(error_text(answer.error()), "mpv IPC request payload must be a JSON object");
  // The refusal has to come before anything is written, so the fake must have recorded no line.
  EXPECT_TRUE(fixture.socket.received().empty());
}

TEST(IpcRequest, SubnormalNumbersAreSentAsZero) {
  // The player's JSON parser refuses them as out of range.
  Fixture fixture(echo_data);
  // 5e-324 is the smallest positive double, and the next value lies just below the normal range on
  // the negative side. Both must go out as zero, while the third, the first normal number, must
  // arrive unchanged.
  ASSERT_TRUE(command(fixture.connection, {"seek", 5e-324, "absolute+exact"}));
  ASSERT_TRUE(command(fixture.connection, {"set_property", "volume", -2.2250738585072009e-308}));
  ASSERT_TRUE(command(fixture.connection, {"set_property", "volume", 2.2250738585072014e-308}));  // the smallest normal
  const auto sent = fixture.socket.received();
  ASSERT_EQ(sent.size(), 3u);
  // The value stands at index 1 for seek, but at index 2 for set_property, where the property name
  // comes before it.
  EXPECT_EQ(element(member(parse_json(sent[0]), "command"), 1), 0.0);
  EXPECT_EQ(element(member(parse_json(sent[1]), "command"), 2), 0.0);
  EXPECT_EQ(element(member(parse_json(sent[2]), "command"), 2), 2.2250738585072014e-308);
}

TEST(IpcPropertyReads, OptionalReadsAbsorbOnlyNullAndUnavailable) {
  // The property name picks the reply, so a read below chooses its scenario by the name it asks
  // for. Names not listed get a string.
  Fixture fixture([](const std::string& line, bool&) {
    auto name = element(member(parse_json(line), "command"), 1).as_string();
    if (name == "unavailable") return fakes::error_answer(line, "property unavailable");
    if (name == "missing") return fakes::error_answer(line, "property not found");
    if (name == "null") return fakes::success_answer(line, "null");
    if (name == "integer") return fakes::success_answer(line, "3");
    if (name == "float") return fakes::success_answer(line, "2.0");
    return fakes::success_answer(line, "\"text\"");
  });
  auto& c = fixture.connection;
  // There are two layers: the star opens a read that succeeded, and the nullopt inside says that
  // the property has no value at present.
  EXPECT_EQ(*optional_bool_property(c, "unavailable"), std::nullopt);
  EXPECT_EQ(*optional_text_property(c, "null"), std::nullopt);
  EXPECT_EQ(*optional_number_property(c, "integer"), std::optional<double>(3.0));
  EXPECT_EQ(*optional_text_property(c, "text"), std::optional<std::string>("text"));

  // An unknown property stays an error although an unavailable one does not, so a misspelt name
  // cannot pass for an absent value.
  auto missing = optional_bool_property(c, "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()), "mpv IPC error: property not found");
  // The error has two levels: error_text gives the context naming the property, root_message the
  // type mismatch beneath it.
  auto wrong_type = optional_bool_property(c, "text");
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(error_text(wrong_type.error()), "Unable to parse mpv property `text`");
  EXPECT_EQ(wrong_type.error().root_message(), "invalid type: string \"text\", expected a boolean");
  auto not_list = list_property(c, "integer");
  ASSERT_FALSE(not_list);
  EXPECT_EQ(error_text(not_list.error()), "Unable to parse mpv property `integer`");
  EXPECT_EQ(not_list.error().root_message(), "invalid type: integer `3`, expected a sequence");
  auto not_integer = optional_property<std::int64_t>(c, "float");  // told apart by the literal
  ASSERT_FALSE(not_integer);
  EXPECT_EQ(not_integer.error().root_message(), "invalid type: floating point `2.0`, expected i64");
}

TEST(IpcRecoverableErrors, TimeOutsAndDeadSocketsWhateverTheContext) {
  struct Case {
    Error error;
    bool recoverable;
  };
  // Context is wrapped around several of these errors, so the cause has to be found beneath it.
  // EACCES is wrapped just like ENOENT and still does not count as recoverable: the error number
  // decides, not the operation that failed.
  std::vector<Case> cases = {
      {Error("mpv IPC response timed out after 1500 ms", ErrorCause::timed_out).context("outer"), true},
      {Error("a text that says it timed out"), false},  // the kind decides, not the words
      {Error::os(ECONNREFUSED, "connect").context("mpv IPC endpoint was not created"), true},
      {Error::os(ENOENT, "connect").context("Unable to connect to mpv IPC socket"), true},
      {Error::os(EPIPE, "write").context("Unable to write mpv IPC request"), true},
      {Error::os(EACCES, "connect").context("Unable to connect to mpv IPC socket"), false},
      {Error("mpv exited before its IPC endpoint was ready"), false},
      {Error("mpv IPC error: property unavailable"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_recoverable_ipc_error(c.error), c.recoverable) << c.error.full_text();
  }
}

TEST(IpcConnection, RefusesSocketPathsTooLongForAnAddress) {
  // The path has 125 characters, while a Unix socket address on Linux holds 108 bytes with the
  // terminator. It must be refused, not cut short, as a shortened path would name another socket.
  auto connection = IpcConnection::connect("/tmp/" + std::string(120, 'x'));
  ASSERT_FALSE(connection);
  EXPECT_TRUE(connection.error().is_os(std::errc::filename_too_long));
}

}  // namespace
}  // namespace dusklane::mpv
