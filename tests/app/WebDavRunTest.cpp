// A local folder and a WebDAV folder of Apache on loopback kept alike from the
// command line ("-e -m -l -s <job>"): the first run, changes on both sides,
// and a run killed while it uploads, run again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ServerHost.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kWebJob[] = "Web";

// The state folder and Apache's own files left out.
Contents ServedContentsOf(const std::string& folder) {
  return ContentsOf(folder, [](const std::string& name) { return name.starts_with(".davfs"); });
}

// About fifty files in nested folders, with names a server must be sent
// encoded.
Contents MakeDavTree(const std::string& root) {
  return WriteTree(root,
                   {"", "a b", "a b/c+d", "100%", "#tag", "why?", "\xC3\xA9t\xC3\xA9",
                    "\xF0\x9F\x93\x81"},
                   6, "+x");
}

class WebDavRun : public testing::Test {
 protected:
  static constexpr char kLogin[] = "syncer";
  static constexpr char kPassword[] = "pa55-Word_only-here";

  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(local_);
    fs::create_directories(served_);
    ApacheDavServer::Options options;
    options.user = kLogin;
    options.password = kPassword;
    apache_ = std::make_unique<ApacheDavServer>(served_, options);
    if (!apache_->Started()) GTEST_SKIP() << apache_->SkipReason();
  }

  std::string Address() const {
    return "http://127.0.0.1:" + std::to_string(apache_->Port()) + "/dav";
  }

  void MakeJob() {
    MakeServerJob(home_.ConfigFolder(), kWebJob, local_, Address(), "C_CWebDAVLeg", kLogin,
                  kPassword);
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kWebJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    EXPECT_TRUE(ServedContentsOf(served_) == expected) << Differences(ServedContentsOf(served_), expected);
    EXPECT_EQ(output.find(kPassword), std::string::npos);
    EXPECT_EQ(Log().find(kPassword), std::string::npos);
  }

  std::string Log() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  }

  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string served_ = home_ / "served";
  std::unique_ptr<ApacheDavServer> apache_;
};

TEST_F(WebDavRun, ALocalTreeAndAWebDavFolderBecomeAlike) {
  Contents expected = MakeDavTree(local_);
  MakeJob();
  RunAndExpect(expected);
  // Changed on both sides.
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  WriteFile(served_ + "/why?/new on server.txt", "from the server");
  expected["why?/new on server.txt"] = "from the server";
  fs::remove(local_ + "/#tag/file 1+x.txt");
  expected.erase("#tag/file 1+x.txt");
  RunAndExpect(expected);
}

TEST_F(WebDavRun, ARunKilledWhileItUploadsLosesNothingAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  // Killed once a few uploads are through and more are under way.
  const pid_t run = StartLauncher(kWebJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] {
    const std::string log = apache_->AccessLog();
    size_t puts = 0;
    for (size_t at = log.find("PUT /dav/big"); at != std::string::npos;
         at = log.find("PUT /dav/big", at + 1))
      ++puts;
    return puts >= 3;
  })) << "the run ended before it could be killed";
  // Whatever reached its final name is whole.
  ExpectOnlyWholeFiles(ServedContentsOf(served_), expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

// The server's folder moved away after a run: a folder that is not there is
// no emptied folder, so the run fails and deletes nothing of the local side.
TEST_F(WebDavRun, AFolderGoneFromTheServerDeletesNothingHere) {
  const Contents expected = MakeDavTree(local_);
  // Apache writes only into what its own account owns.
  fs::create_directories(served_ + "/sync");
  struct stat owner {};
  ASSERT_EQ(stat(served_.c_str(), &owner), 0);
  ASSERT_EQ(chown((served_ + "/sync").c_str(), owner.st_uid, owner.st_gid), 0);
  MakeServerJob(home_.ConfigFolder(), kWebJob, local_, Address() + "/sync", "C_CWebDAVLeg", kLogin,
                kPassword);
  std::string output;
  ASSERT_EQ(RunJob(kWebJob, output), 0) << output << Log();
  fs::rename(served_ + "/sync", served_ + "/moved");
  EXPECT_EQ(RunJob(kWebJob, output), 1) << output << Log();
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  EXPECT_FALSE(fs::exists(served_ + "/sync"));
}

// A server's name holding a line end (an href with "%0A") is a name like any
// other: the file comes down under it, and every line of the log that names it
// shows the line end escaped, so the server cannot write a line of its own.
TEST_F(WebDavRun, AServersNameWithALineEndComesDownAsItIsAndIsShownEscaped) {
  const std::string forged = "[12-28-26 08:30] Forged line";
  const std::string name = "evil\n" + forged + ".txt";
  WriteFile(served_ + "/" + name, "from the server");
  MakeJob();
  RunAndExpect({{name, "from the server"}});
  std::istringstream lines(Log());
  size_t naming = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Forged line") == std::string::npos) continue;
    ++naming;
    EXPECT_NE(line.find("evil\\x0A" + forged), std::string::npos) << line;
  }
  EXPECT_GT(naming, 0u) << Log();
}

// Another account that made this user's folder name in the shared temporary
// folder first holds up no run: the run's temporary files go to a folder of
// its own, which goes with the run.
TEST_F(WebDavRun, AFolderNameAnotherAccountTookInTheTemporaryFolderHoldsUpNoRun) {
  home_.Set("XDG_RUNTIME_DIR", std::nullopt);
  const std::string taken = home_.TempFolder() + "/quelvar-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
  if (chown(taken.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to give a folder away";
  const Contents expected = MakeDavTree(local_);
  MakeJob();
  RunAndExpect(expected);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home_.TempFolder()))
    if (entry.path().string().starts_with(taken)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{taken});
}

// A server that lists a file of 6 bytes and answers its download with a body
// that never ends: the run fails that item alone, within its time, and keeps
// nothing of it, in the temporary folder nor under the file's name.
TEST(OversizedDownload, ADownloadPastItsListedSizeFailsTheItemAndKeepsNothing) {
  ScratchInstanceHome home;
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  const std::string local = home / "local", served = home / "served";
  fs::create_directories(local);
  fs::create_directories(served);
  WriteFile(served + "/endless.txt", "sixsix");
  WriteFile(served + "/plain.txt", "plain");
  HostedServer server(ServerHost::Python(), "oversized_dav", {served, "chunked"});
  if (!server.IsRunning()) GTEST_SKIP() << "the WebDAV server did not start: " << server.Failure();
  std::string output;
  ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", kWebJob, local,
                                 "http://127.0.0.1:" + server.FirstLine()},
                                "", output),
            0)
      << output;
  const std::string printed = home / "run output";
  const pid_t run = StartLauncher(kWebJob, printed);
  const std::optional<int> status = WaitForLauncher(run, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the run did not end in time\n" << ReadFile(printed);
  EXPECT_EQ(*status, 1) << ReadFile(printed);
  EXPECT_NE(ReadFile(printed).find("The server sent more than the 6 bytes it announced"),
            std::string::npos)
      << ReadFile(printed);
  EXPECT_EQ(ReadFile(local + "/plain.txt"), "plain");
  EXPECT_FALSE(fs::exists(local + "/endless.txt"));
  const std::string temp = local + "/_QUELVAR/temp";
  EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));
}

// A job made from an address that holds the login: the login and port go
// into the leg's members, the password is sealed there as the wizard seals
// one, and the job runs against that host.
TEST(AddressJob, AJobMadeFromAnAddressWithItsLoginRunsOnThatServer) {
  static constexpr char kLogin[] = "syncer";
  static constexpr char kPassword[] = "s3cret:pw";
  ScratchInstanceHome home;
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  const std::string local = home / "local", served = home / "served";
  fs::create_directories(served);
  const Contents expected = WriteTree(local, {"", "a b"}, 3);
  ApacheDavServer::Options options;
  options.user = kLogin;
  options.password = kPassword;
  ApacheDavServer apache(served, options);
  if (!apache.Started()) GTEST_SKIP() << apache.SkipReason();
  const std::string port = std::to_string(apache.Port());
  std::string output;
  ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", kWebJob, local,
                                 std::string("http://") + kLogin + ":" + kPassword +
                                     "@127.0.0.1:" + port + "/dav"},
                                "", output),
            0)
      << output;
  const std::string profile = ReadFile(home.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml");
  EXPECT_EQ(profile.find(kPassword), std::string::npos) << profile;
  EXPECT_EQ(profile.find("s3cret"), std::string::npos) << profile;
  EXPECT_NE(profile.find("v=\"" + port + "\""), std::string::npos) << profile;
  EXPECT_NE(profile.find(std::string("v=\"") + kLogin + "\""), std::string::npos) << profile;
  ASSERT_EQ(RunJob(kWebJob, output), 0) << output;
  EXPECT_TRUE(ServedContentsOf(served) == expected) << Differences(ServedContentsOf(served), expected);
  EXPECT_EQ(output.find("s3cret"), std::string::npos) << output;
}

// A text that is no address makes no job, saying which part is wrong and
// never showing the password.
TEST(AddressJob, AnAddressThatDoesNotParseIsRefusedSayingWhichPart) {
  ScratchInstanceHome home;
  const std::string local = home / "local";
  fs::create_directories(local);
  std::string output;
  EXPECT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, kWebJob, local,
                                 "sftp://me:s3cret:pw@127.0.0.1:99999/x"},
                                "", output),
            1)
      << output;
  EXPECT_NE(output.find("the port \"99999\" is not a number from 1 to 65535"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("s3cret"), std::string::npos) << output;
}

}  // namespace
