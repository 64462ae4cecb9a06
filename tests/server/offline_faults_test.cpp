// Downloads that meet a full disk or are killed with -9, run in a child
// process: what was downloaded before stays, the failed track is reported,
// the rest go on, and nothing half-written survives the next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/offline.hpp"
#include "platform/process.hpp"
#include "server/commands.hpp"
#include "server/offline_commands.hpp"
#include "server/offline_test_support.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;
using fakes::Delivery;
using fakes::Knob;
using testing::file_bytes;
using testing::folder_names;

struct ChildReport {
  int exit_code = -1;
  std::vector<std::string> events;
  std::string answer;
  std::vector<std::string> files;  // "name size", as the child saw its folder
};

class OfflineFaultsTest : public testing::OfflineFixture {
 protected:
  process::Command child(const std::vector<std::string>& options, const std::vector<std::string>& references) {
    process::Command command;
    command.argv = {OFFLINE_DOWNLOAD_CHILD, store.db_path().string(), server.origin(), server.options().username,
                    server.options().password};
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    command.argv.insert(command.argv.end(), references.begin(), references.end());
    return command;
  }
  ChildReport run_child(const std::vector<std::string>& options, const std::vector<std::string>& references) {
    auto output = process::run(child(options, references));
    EXPECT_TRUE(output);
    ChildReport report;
    report.exit_code = output->status.code.value_or(-1);
    std::istringstream lines(output->stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("event ")) report.events.push_back(line.substr(6));
      else if (line.starts_with("file ")) report.files.push_back(line.substr(5));
      else report.answer = line;
    }
    std::sort(report.files.begin(), report.files.end());
    return report;
  }

  // A body larger than the room the trials leave.
  const std::string large = std::string(3 << 20, 'L');
};

TEST_F(OfflineFaultsTest, AFullDiskFailsOnlyTheTrackThatDoesNotFit) {
  server.set_knob(stream_path(2, 1), Knob{.body = large});
  const std::vector<std::string> album = {ref(2, 0), ref(2, 1), ref(2, 2)};
  const std::string small = std::to_string(audio_of_album(2).size());

  // A 1 MiB tmpfs over the offline folder; where no mount namespace can be
  // made, a file-size limit above the database gives the same failed write.
  ChildReport report = run_child({"--tmpfs", "1m"}, album);
  if (report.exit_code == 77) {
    const auto limit = fs::file_size(store.db_path()) + (1 << 20);
    report = run_child({"--file-size-limit", std::to_string(limit)}, album);
    ::testing::Test::RecordProperty("full_disk", "file-size limit (no tmpfs could be mounted)");
  } else {
    ::testing::Test::RecordProperty("full_disk", "1 MiB tmpfs");
  }
  ASSERT_EQ(report.exit_code, 0);
  EXPECT_TRUE(report.answer.starts_with("error Unable to write offline track data to ")) << report.answer;
  EXPECT_EQ(report.files,
            (std::vector<std::string>{copy_name("t00200.mp3") + " " + small, copy_name("t00202.mp3") + " " + small}));
  EXPECT_TRUE(row(ref(2, 0)) && row(ref(2, 2)));
  EXPECT_FALSE(row(ref(2, 1)));
  ASSERT_FALSE(report.events.empty());
  EXPECT_NE(report.events.back().find(R"("status":"error")"), std::string::npos) << report.events.back();
}

TEST_F(OfflineFaultsTest, AKilledDownloadKeepsTheEarlierCopyAndLeavesNothingAfterTheNextStart) {
  // An earlier copy at the other quality, then a slow new download of it.
  AppSettings streaming = settings;
  streaming.download_quality = AudioQuality::streaming;
  ASSERT_TRUE(run_offline_downloads(store.db_path(), streaming, {ref(1, 0)}, {}, {}));
  const auto earlier = row(ref(1, 0));
  ASSERT_TRUE(run_offline_downloads(store.db_path(), settings, {ref(1, 1)}, {}, {}));
  server.set_knob(stream_path(1, 0), Knob{.body = large,
                                          .delivery = Delivery::trickle,
                                          .trickle_piece = 16384,
                                          .trickle_pause = std::chrono::milliseconds(20)});

  process::Command command = child({"--"}, {ref(1, 0)});
  command.stdout_mode = process::Stdio::null;
  auto running = process::Child::spawn(std::move(command));
  ASSERT_TRUE(running);
  // Kill it once some of the body is on disk.
  const auto part_size = [&]() -> std::uintmax_t {
    for (const std::string& name : folder_names(folder())) {
      if (name.ends_with(".part")) return fs::file_size(folder() / name);
    }
    return 0;
  };
  for (int i = 0; i < 3000 && part_size() < 65536; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(part_size(), 65536u);
  ASSERT_TRUE(running->kill(SIGKILL));
  const auto status = running->wait();
  ASSERT_TRUE(status && status->signal == SIGKILL);

  EXPECT_EQ(row(ref(1, 0)), earlier);
  EXPECT_EQ(file_bytes(earlier->local_path), audio_of_album(1));
  EXPECT_EQ(folder_names(folder()).size(), 3u);  // both copies and the abandoned temporary file

  // The next start lists the copies first: the temporary file goes.
  const auto listed = list_offline_downloads(store.db_path());  // the command, with the saved settings
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
  EXPECT_EQ(folder_names(folder()), (std::vector<std::string>{copy_name("t00100.mp3"), copy_name("t00101.mp3")}));
}

}  // namespace
}  // namespace dusklane::server
