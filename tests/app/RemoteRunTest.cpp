// A local folder and an FTP folder of vsftpd, or an SFTP folder of sshd, on
// loopback kept alike from the command line ("-e -m -l -s <job>"): the first
// run, changes on both sides, and a run killed while it uploads, run again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/SshdServer.h"
#include "tests/support/VsftpdServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kRemoteJob[] = "Remote";

Contents MakeFileServerTree(const std::string& root) {
  return WriteTree(root, {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"}, 5);
}

enum class Protocol { Ftp, Sftp };

void PrintTo(Protocol protocol, std::ostream* out) {
  *out << (protocol == Protocol::Ftp ? "Ftp" : "Sftp");
}

class RemoteRun : public testing::TestWithParam<Protocol> {
 protected:
  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(local_);
    fs::create_directories(served_ + "/sync");
    if (GetParam() == Protocol::Ftp) {
      ftp_ = std::make_unique<VsftpdServer>(served_, VsftpdServer::Options{});
      if (!ftp_->Started()) GTEST_SKIP() << ftp_->SkipReason();
      port_ = ftp_->Port();
      login_ = VsftpdServer::kUser;
      password_ = VsftpdServer::kPassword;
    } else {
      sshd_ = std::make_unique<SshdServer>(served_);
      if (!sshd_->Started()) GTEST_SKIP() << sshd_->SkipReason();
      port_ = sshd_->Port();
      login_ = SshdServer::kUser;
      password_ = SshdServer::kPassword;
      const std::string knownHosts = home_ / "known_hosts";
      WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(port_) + " " + sshd_->PublicHostKey());
      home_.Set("QUELVAR_KNOWN_HOSTS", knownHosts);
    }
  }

  void MakeJob() {
    const bool ftp = GetParam() == Protocol::Ftp;
    const std::string address =
        ftp ? "ftp://127.0.0.1:" + std::to_string(port_) + "/sync" : "sftp://127.0.0.1/sync";
    // The SFTP port is no part of its address; FTP names go as UTF-8.
    const auto number = [](std::string& text, size_t leg, const std::string& key, int value) {
      const size_t member = text.find("<m k=\"" + key + "\" v=\"", leg);
      ASSERT_NE(member, std::string::npos) << key << "\n" << text.substr(leg, 2000);
      const size_t end = text.find("\"/>", member);
      text.replace(member, end + 3 - member,
                   "<m k=\"" + key + "\" v=\"" + std::to_string(value) + "\"/>");
    };
    MakeServerJob(home_.ConfigFolder(), kRemoteJob, local_, address,
                  ftp ? "C_CFTPLeg" : "C_CSFTPLeg", login_, password_,
                  [&](std::string& text, size_t leg) {
                    if (ftp)
                      number(text, leg, "UTF8Mode", 1);
                    else
                      number(text, leg, "PortNumber", port_);
                  });
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kRemoteJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    EXPECT_TRUE(ContentsOf(served_ + "/sync") == expected)
        << Differences(ContentsOf(served_ + "/sync"), expected);
    EXPECT_EQ(output.find(password_), std::string::npos);
    EXPECT_EQ(Log().find(password_), std::string::npos);
  }

  std::string Log() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  }

  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string served_ = home_ / "served";
  std::unique_ptr<VsftpdServer> ftp_;
  std::unique_ptr<SshdServer> sshd_;
  int port_ = 0;
  std::string login_;
  std::string password_;
};

TEST_P(RemoteRun, ALocalTreeAndARemoteFolderBecomeAlike) {
  Contents expected = MakeFileServerTree(local_);
  MakeJob();
  RunAndExpect(expected);
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  WriteFile(served_ + "/sync/100%/new on server.txt", "from the server");
  expected["100%/new on server.txt"] = "from the server";
  fs::remove(local_ + "/a b/file 1.txt");
  expected.erase("a b/file 1.txt");
  RunAndExpect(expected);
}

TEST_P(RemoteRun, ARunKilledWhileItUploadsLosesNothingAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  // Killed once a few files are in place and more are under way.
  const pid_t run = StartLauncher(kRemoteJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] { return BigFilesPlaced(served_ + "/sync", 3); }))
      << "the run ended before it could be killed";
  ExpectOnlyWholeFiles(ContentsOf(served_ + "/sync"), expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

// The server reports times in whole seconds (FTP's listing in minutes): a
// file rewritten there to its size with the time it had right after the run
// that uploaded it leaves no trace in its size or time. Its content is read
// on both sides, and the change goes across.
TEST_P(RemoteRun, ASameSizeChangeOnTheServerThatKeepsTheTimeIsCarried) {
  WriteFile(local_ + "/notes.txt", "version 1\n");
  MakeJob();
  RunAndExpect({{"notes.txt", "version 1\n"}});
  const std::string served = served_ + "/sync/notes.txt";
  const fs::file_time_type time = fs::last_write_time(served);
  WriteFile(served, "version 2\n");
  fs::last_write_time(served, time);
  RunAndExpect({{"notes.txt", "version 2\n"}});
  // Alike again: the next run copies nothing.
  fs::remove(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  RunAndExpect({{"notes.txt", "version 2\n"}});
  EXPECT_NE(Log().find("files processed, 0 copied"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteRun, testing::Values(Protocol::Ftp, Protocol::Sftp),
                         [](const testing::TestParamInfo<Protocol>& which) {
                           return which.param == Protocol::Ftp ? "Ftp" : "Sftp";
                         });

}  // namespace
