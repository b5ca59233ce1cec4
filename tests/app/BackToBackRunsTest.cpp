// Five jobs' runs started back to back, round after round, as a user's
// script or several system tasks start them. The first launcher of a round
// becomes the first instance; the others start while it opens, runs or ends
// and hand it their lines or, once it ends, take its place. Every launcher
// must end by itself within its limit with 0, and every job's folders must be
// alike after each round: a launcher that hangs at its end fails the test by
// its limit, and a line lost between two instances leaves its job's folders
// apart.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/FolderContents.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kJobs = 5;
constexpr int kRounds = 6;
constexpr int kFilesPerRound = 8;
// A launcher's limit: a run of a few small files ends in a second.
constexpr auto kLauncherLimit = 120s;

class BackToBackRuns : public testing::Test {
 protected:
  BackToBackRuns() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
  }

  std::string Job(int job) const { return "J" + std::to_string(job); }
  std::string Left(int job) const { return home_ / ("left" + std::to_string(job)); }
  std::string Right(int job) const { return home_ / ("right" + std::to_string(job)); }

  ScratchInstanceHome home_;
};

TEST_F(BackToBackRuns, EveryLauncherEndsWithSuccessAndEveryJobsFoldersAreAlike) {
  for (int job = 0; job < kJobs; ++job) {
    fs::create_directories(Left(job));
    fs::create_directories(Right(job));
    ASSERT_EQ(qv::test::RunProgram(
                  {QUELVAR_NEW_JOB, "--log-to-file", Job(job), Left(job), Right(job)}),
              0);
  }
  for (int round = 0; round < kRounds; ++round) {
    for (int job = 0; job < kJobs; ++job)
      for (int file = 0; file < kFilesPerRound; ++file)
        qv::test::WriteFile(Left(job) + "/r" + std::to_string(round) + "-" + std::to_string(file),
                            std::string(static_cast<size_t>(1 + 997 * (file + round + job)), 'q'));
    // Spread out more each round, so that the later launchers meet the first
    // instance at its start, during its runs and while it ends.
    std::vector<pid_t> launchers;
    for (int job = 0; job < kJobs; ++job) {
      launchers.push_back(qv::test::StartLauncher(Job(job), home_ / ("output" + Job(job))));
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * round * job));
    }
    for (int job = 0; job < kJobs; ++job)
      EXPECT_EQ(qv::test::WaitForLauncher(launchers[job], kLauncherLimit), std::optional<int>(0))
          << "round " << round << ", " << Job(job) << ":\n"
          << qv::test::ReadFile(home_ / ("output" + Job(job)));
    for (int job = 0; job < kJobs; ++job)
      EXPECT_EQ(qv::test::Differences(qv::test::ContentsOf(Right(job)),
                                      qv::test::ContentsOf(Left(job))),
                "")
          << "round " << round << ", " << Job(job);
    if (HasFailure()) return;
  }
}

}  // namespace
