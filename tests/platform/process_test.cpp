/*
 * Runs real child programs to check how they are started, fed, read and ended. A Command describes
 * the child; run() does everything in one call, while Child::spawn hands back a running child to
 * be collected, killed or waited for. The tests need a Linux system with /proc and the usual shell
 * tools. Several would hang rather than fail if pipes were served in the wrong order or left open.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace dusklane::process {
namespace {

// The script is a single argument, so the shell alone splits and expands it.
Command shell(std::string script) { return Command{.argv = {"/bin/sh", "-c", std::move(script)}}; }

// The value of one "Name:\t..." line of /proc/<pid>/status text.
std::string status_field(const std::string& status, const std::string& name) {
  auto at = status.find(name + ":\t");
  if (at == std::string::npos) return "";
  // Skips the name, the colon and the tab. If no line break follows, the length below is still
  // huge and substr stops at the end of the text.
  at += name.size() + 2;
  return status.substr(at, status.find('\n', at) - at);
}

TEST(Process, CollectsStatusAndBothOutputs) {
  auto output = run(shell("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(output) << output.error().full_text();
  EXPECT_EQ(output->status.code, 3);
  EXPECT_FALSE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, "out");
  EXPECT_EQ(output->stderr_bytes, "err");
}

TEST(Process, ReadsLargeOutputsConcurrentlyWhileFeedingInput) {
  // More than a pipe buffer on every stream: a sequential reader would block.
  Command command = shell("cat; head -c 300000 /dev/zero >&2");
  // cat ends only at the end of its input, so run() must also close the pipe after the last byte,
  // or the head command would never start.
  command.stdin_bytes = std::string(500000, 'x');
  auto output = run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, std::string(500000, 'x'));
  EXPECT_EQ(output->stderr_bytes.size(), 300000u);
}

TEST(Process, HandsStdoutToACallerAsItArrivesWhileKeepingStderr) {
  // Both streams outgrow a pipe buffer, interleaved.
  auto child = Child::spawn(
      shell("for i in 1 2 3; do head -c 100000 /dev/zero | tr '\\0' $i; "
            "head -c 100000 /dev/zero >&2; done"));
  ASSERT_TRUE(child) << child.error().full_text();
  std::string streamed;
  std::size_t pieces = 0;
  // With a callback, collect() passes stdout on instead of storing it, so stdout_bytes stays empty
  // below while stderr is gathered as usual.
  auto output = child->collect([&](std::string_view bytes) {
    streamed.append(bytes);
    ++pieces;
  });
  ASSERT_TRUE(output) << output.error().full_text();
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(streamed, std::string(100000, '1') + std::string(100000, '2') + std::string(100000, '3'));
  // 300000 bytes do not fit in one default pipe buffer of 64 KiB, so a single piece would mean
  // that the output was held back until the end.
  EXPECT_GT(pieces, 1u);
  EXPECT_TRUE(output->stdout_bytes.empty());
  EXPECT_EQ(output->stderr_bytes.size(), 300000u);
}

TEST(Process, ChildThatStopsReadingInputEndsNormally) {
  Command command{.argv = {"head", "-c", "5"}};
  // head exits after five of these 4194304 bytes, which breaks the pipe while input is still being
  // written. run() has to take that as the end of feeding and not as a failure.
  command.stdin_bytes = std::string(4 << 20, 'y');
  auto output = run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, "yyyyy");
}

TEST(Process, StdinIsTheNullDeviceByDefault) {
  // With an inherited terminal as input, cat would wait for typing and the test would hang.
  auto output = run(Command{.argv = {"cat"}});
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, "");
}

TEST(Process, MissingProgramIsAnOsError) {
  // The failure comes back from spawn itself, with its error number, and not as an exit code of
  // some child. An empty argv is refused too.
  auto child = Child::spawn(Command{.argv = {"dusklane-no-such-program"}});
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().is_os(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(Child::spawn(Command{}));
}

TEST(Process, ChildGetsCleanSignalStateAndNoStrayDescriptors) {
  // This thread blocks SIGTERM and the process ignores SIGPIPE, as the
  // program does; a descriptor without close-on-exec sits at 100.
  sigset_t term, previous;
  // A blocked or ignored signal is inherited by a new program. Without a reset, children could not
  // be stopped with SIGTERM and would not end on a closed pipe.
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &previous);
  auto previous_pipe = std::signal(SIGPIPE, SIG_IGN);
  // dup2 never sets close-on-exec on the copy, which makes this descriptor one that a plain exec
  // would pass on.
  int stray = dup2(STDERR_FILENO, 100);
  ASSERT_EQ(stray, 100);

  auto status = run(Command{.argv = {"cat", "/proc/self/status"}});
  auto fd_check = run(shell("test -e /proc/$$/fd/100"));

  // Restored before the checks below, since a failing ASSERT returns at once and would leave the
  // changed signal state to later tests.
  close(stray);
  std::signal(SIGPIPE, previous_pipe);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  ASSERT_TRUE(status);
  EXPECT_EQ(status_field(status->stdout_bytes, "SigBlk"), "0000000000000000");
  // posix_spawn leaves glibc's two reserved signals (32 and 33) ignored; the
  // C library of the new program takes them over itself.
  const unsigned long long reserved = 0x3ull << 31;
  // Signal n is bit n-1 of the hex mask, so the reserved pair is bits 31 and 32. An ignored
  // SIGPIPE, number 13, would show up as 0x1000.
  EXPECT_EQ(std::stoull(status_field(status->stdout_bytes, "SigIgn"), nullptr, 16) & ~reserved, 0u);
  ASSERT_TRUE(fd_check);
  // "test -e" exits with 1 when the path does not exist; 0 would mean that the child had the
  // descriptor.
  EXPECT_EQ(fd_check->status.code, 1) << "descriptor 100 leaked into the child";
}

TEST(Process, WorkingDirectoryAndEnvironment) {
  Command command = shell("pwd; printf '%s|%s' \"$DUSKLANE_PROBE\" \"$HOME\"");
  command.working_dir = "/";
  // The values reach the child as they are, blank included, and HOME replaces the inherited one.
  command.env = {{"DUSKLANE_PROBE", "a b"}, {"HOME", "/nowhere"}};
  auto output = run(std::move(command));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->stdout_bytes, "/\na b|/nowhere");
}

TEST(Process, KillAndWait) {
  auto child = Child::spawn(Command{.argv = {"sleep", "60"}, .stdout_mode = Stdio::null, .stderr_mode = Stdio::null});
  ASSERT_TRUE(child);
  // There are two layers: the outer result says that asking worked, and the empty optional inside
  // says that the child has not ended.
  auto running = child->try_wait();
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->has_value());

  ASSERT_TRUE(child->kill());
  auto status = child->wait();
  ASSERT_TRUE(status);
  // A child ended by a signal has no exit code, so exactly one of the two fields is set here.
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_FALSE(status->code);
  // Waiting again gives the same answer; signalling a reaped child does nothing.
  EXPECT_EQ(child->wait()->signal, SIGKILL);
  // Once the child is reaped, its process id may belong to another program, so no signal may be
  // sent any more.
  EXPECT_TRUE(child->kill());
}

TEST(Process, CallerCanFeedStdinThroughThePipe) {
  auto child = Child::spawn(Command{.argv = {"cat"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(child);
  UniqueFd input = child->take_stdin();
  ASSERT_TRUE(input);
  ASSERT_TRUE(write_to_child(input.get(), "fed"));
  // take_stdin gave this end of the pipe to the test. cat sees the end of its input only when it
  // is closed, so collect() would wait forever without this line.
  input.reset();  // end of input
  auto output = child->collect();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->stdout_bytes, "fed");
}

TEST(Process, WritingToAChildThatClosedItsInputIsAnError) {
  auto child = Child::spawn(Command{.argv = {"true"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(child);
  UniqueFd input = child->take_stdin();
  // Waiting first makes sure that the child and its end of the pipe are gone, so the write below
  // cannot succeed by filling the buffer.
  ASSERT_TRUE(child->wait());
  // Without SIGPIPE ignored, a plain write here would end the test process.
  auto written = write_to_child(input.get(), std::string(1 << 20, 'z'));
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is_os(std::errc::broken_pipe));
}

}  // namespace
}  // namespace dusklane::process
