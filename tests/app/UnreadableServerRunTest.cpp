// A server folder that opens and then cannot be read, its listing refused,
// garbled or cut off with the server, ends the run like a local folder that
// cannot be read: the run says why and fails, and the local side is left as
// it was. A second command line while such a run waits is carried out when
// the run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScriptedDavServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;
using namespace std::chrono_literals;

constexpr char kUnreadableJob[] = "Unreadable";
constexpr char kUnreadableLogin[] = "tester";
constexpr char kUnreadablePassword[] = "tester's secret";

// A local folder of one file beside the server folder.
struct ServerJobHome : CommandLineRunHome {
  ServerJobHome() { WriteFile(local + "/notes.txt", "notes\n"); }
};

void ExpectRunEndsAndFails(const ServerJobHome& at, const std::string& what) {
  SCOPED_TRACE(what);
  std::string output;
  EXPECT_EQ(RunJob(kUnreadableJob, output), 1) << output;
  EXPECT_NE(output.find("fewer than two of its folders are available"), std::string::npos)
      << output;
  EXPECT_EQ(ContentsOf(at.local), (Contents{{"notes.txt", "notes\n"}})) << output;
}

TEST(UnreadableServerRun, AWebDavFolderWhoseRootCannotBeReadEndsTheRunAndFails) {
  for (const char* behaviour : {"forbidden", "error", "garbled", "negative", "gone"}) {
    const ScriptedDavServer server(behaviour);
    if (!server.Started()) GTEST_SKIP() << server.SkipReason();
    const ServerJobHome at;
    MakeServerJob(at.home.ConfigFolder(), kUnreadableJob, at.local, server.Address(), "C_CWebDAVLeg",
                  kUnreadableLogin, kUnreadablePassword);
    ExpectRunEndsAndFails(at, behaviour);
  }
}

TEST(UnreadableServerRun, AnFtpFolderWhoseListingIsRefusedEndsTheRunAndFails) {
  const ServerJobHome at;
  const std::string served = at.home / "served";
  fs::create_directories(served + "/sync");
  const ScriptedFtpServer server(served, "nolist");
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  MakeServerJob(at.home.ConfigFolder(), kUnreadableJob, at.local,
                "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/sync", "C_CFTPLeg",
                ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
  ExpectRunEndsAndFails(at, "LIST refused");
}

// With no folder open there is no session to close: the refused run still
// ends, and the launcher with it.
TEST(UnreadableServerRun, AJobNoneOfWhoseFoldersOpensEndsTheRunAndFails) {
  const ScriptedDavServer server("closed");
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  const ServerJobHome at;
  ASSERT_EQ(RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kUnreadableJob, server.Address() + "/a",
                        server.Address() + "/b"}),
            0);
  std::string output;
  EXPECT_EQ(RunJob(kUnreadableJob, output), 1) << output;
  EXPECT_NE(output.find("fewer than two of its folders are available"), std::string::npos)
      << output;
}

// The second line is told the job runs once more; the run it waited for
// fails, and the job then runs once more, as it was told.
TEST(UnreadableServerRun, ALineThatCameWhileTheRunWaitedRunsTheJobOnceMore) {
  const ServerJobHome at;
  const std::string gate = at.home / "gate";
  const ScriptedDavServer server("forbidden", gate);
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  MakeServerJob(at.home.ConfigFolder(), kUnreadableJob, at.local, server.Address(), "C_CWebDAVLeg", kUnreadableLogin,
                kUnreadablePassword);
  const std::string firstOutput = at.home / "first output";
  const pid_t first = StartLauncher(kUnreadableJob, firstOutput);
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(gate + ".waiting") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(gate + ".waiting")) << ReadFile(firstOutput);
  std::string second;
  EXPECT_EQ(RunJob(kUnreadableJob, second), 0) << second;
  WriteFile(gate, "");
  EXPECT_EQ(WaitForLauncher(first, 120s), 1) << ReadFile(firstOutput);
  const std::string output = ReadFile(firstOutput);
  EXPECT_NE(output.find("runs once more when this run ends"), std::string::npos) << output;
  size_t runs = 0;
  for (size_t line = output.find("analysis started"); line != std::string::npos;
       line = output.find("analysis started", line + 1))
    ++runs;
  EXPECT_EQ(runs, 2u) << output;
}

}  // namespace
