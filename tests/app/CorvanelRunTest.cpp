// A job between a local folder and a folder on the storage server, run from
// the command line as a system task runs it: the job is made with the
// location "cv:\store", the location's connection is written into the saved
// profile (as the location window would), and the launcher runs the job
// against the test server, run after run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "InstanceTestSupport.h"
#include "framework/values/SecretText.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kServerJob[] = "Server";
constexpr char kPassword[] = "ann-s-run-password";

// Replaces the value of member `key` in the profile text between `from` and `to`.
void SetMember(std::string& text, size_t from, size_t to, const std::string& key,
               const std::string& value) {
  const std::string start = "<m k=\"" + key + "\" v=\"";
  const size_t at = text.find(start, from);
  ASSERT_LT(at, to) << key;
  const size_t valueStart = at + start.size();
  text.replace(valueStart, text.find('"', valueStart) - valueStart, value);
}

class CorvanelRun : public testing::Test {
 protected:
  CorvanelRun() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(left_);
    fs::create_directories(serverRoot_ + "/store");
  }

  bool StartServer(const std::string& stallOnceMarker = {}) {
    CorvanelServerOptions options;
    options.root = serverRoot_;
    options.stallOnceMarker = stallOnceMarker;
    options.user = "ann";
    options.password = kPassword;
    server_ = std::make_unique<CorvanelTestServer>(options);
    return server_->Started();
  }

  // The job, and the connection of its server folder in the saved profile.
  void MakeJob() {
    ASSERT_EQ(RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kServerJob, left_, "cv:\\store"}), 0);
    const std::string profile = home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
    std::string text = ReadFile(profile);
    const size_t leg = text.find("c=\"C_CCorvanelStor");
    ASSERT_NE(leg, std::string::npos);
    std::string sealed;
    ASSERT_TRUE(SecretToStoredText(kPassword, sealed));
    const std::pair<const char*, std::string> members[] = {
        {"HostName", "127.0.0.1"},
        {"PortNumber", std::to_string(server_->Port())},
        {"SecurityMode", "1"},
        {"LoginName", "ann"},
        {"Password", sealed}};
    for (const auto& [key, value] : members)
      SetMember(text, leg, text.find("</f>", leg), key, value);
    WriteFile(profile, text);
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kServerJob, output), 0) << output << ReadFile(LogPath());
    EXPECT_EQ(ContentsOf(left_), expected) << ReadFile(LogPath());
    EXPECT_EQ(ContentsOf(serverRoot_ + "/store"), expected) << ReadFile(LogPath());
  }

  // Starts a run and kills it with SIGKILL once `marker` exists; false when
  // the run ended first or nothing happened within two minutes.
  bool RunKilledWhen(const std::string& marker) {
    return KillLauncherWhen(StartLauncher(kServerJob, "/dev/null"),
                            [&] { return fs::exists(marker); });
  }

  std::string LogPath() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"; }

  ScratchInstanceHome home_;
  std::string left_ = home_ / "left";
  std::string serverRoot_ = home_ / "server";
  std::unique_ptr<CorvanelTestServer> server_;
};

TEST_F(CorvanelRun, ChangesOnBothSidesConvergeAndNoPasswordIsLogged) {
  if (!StartServer()) GTEST_SKIP() << server_->SkipReason();
  WriteAged(left_ + "/notes.txt", "first notes\n", std::chrono::hours(2));
  WriteAged(left_ + "/photos/holiday.jpg", std::string(300000, '\x7f'), std::chrono::hours(2));
  WriteAged(left_ + "/photos/deep/readme.txt", "read me\n", std::chrono::hours(2));
  Contents expected{{"notes.txt", "first notes\n"},
                    {"photos", kFolderEntry},
                    {"photos/holiday.jpg", std::string(300000, '\x7f')},
                    {"photos/deep", kFolderEntry},
                    {"photos/deep/readme.txt", "read me\n"}};
  MakeJob();
  RunAndExpect(expected);

  // One change on each side: each goes to the other.
  WriteAged(left_ + "/notes.txt", "notes changed here\n", std::chrono::minutes(30));
  WriteAged(serverRoot_ + "/store/photos/new.txt", "new on the server\n", std::chrono::minutes(20));
  expected["notes.txt"] = "notes changed here\n";
  expected["photos/new.txt"] = "new on the server\n";
  RunAndExpect(expected);
  // And a run with nothing changed leaves both as they are.
  RunAndExpect(expected);

  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Job \"Server\": synchronization finished"), std::string::npos) << log;
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(
      ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml").find(kPassword),
      std::string::npos);
  EXPECT_TRUE(server_->Received(kPassword)) << "the server got the login";
}

TEST_F(CorvanelRun, ARunKilledMidUploadLeavesTheOldFileAndTheNextCompletes) {
  const std::string marker = home_ / "stalled";
  if (!StartServer(marker)) GTEST_SKIP() << server_->SkipReason();
  // Less than one piece, so that the first upload does not stall.
  const std::string oldContent(20000, 'o');
  WriteAged(left_ + "/big.bin", oldContent, std::chrono::hours(2));
  Contents expected{{"big.bin", oldContent}};
  MakeJob();
  RunAndExpect(expected);

  // Several pieces: the server stops answering after the first.
  const std::string newContent(500000, 'n');
  WriteAged(left_ + "/big.bin", newContent, std::chrono::minutes(30));
  ASSERT_TRUE(RunKilledWhen(marker)) << ReadFile(LogPath());
  EXPECT_EQ(ContentsOf(serverRoot_ + "/store"), expected);
  EXPECT_EQ(ReadFile(left_ + "/big.bin"), newContent);

  expected["big.bin"] = newContent;
  RunAndExpect(expected);
}

}  // namespace
