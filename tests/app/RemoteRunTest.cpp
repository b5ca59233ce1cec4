// A local folder and an FTP folder of vsftpd, or an SFTP folder of sshd, on
// loopback kept alike from the command line ("-e -m -l -s <job>"): the first
// run, changes on both sides, and a run killed while it uploads, run again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScriptedFtpServer.h"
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
    // The SFTP port is no part of its address; FTP names go in the server's UTF-8 mode.
    MakeServerJob(home_.ConfigFolder(), kRemoteJob, local_, address,
                  ftp ? "C_CFTPLeg" : "C_CSFTPLeg", login_, password_,
                  [&](std::string& text, size_t leg) {
                    if (ftp)
                      SetLegNumber(text, leg, "UTF8Mode", 1);
                    else
                      SetLegNumber(text, leg, "PortNumber", port_);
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

// The server's folder moved away after a run: a folder that is not there is
// no emptied folder, so the run fails and deletes nothing of the local side.
TEST_P(RemoteRun, AFolderGoneFromTheServerDeletesNothingHere) {
  const Contents expected = MakeFileServerTree(local_);
  MakeJob();
  RunAndExpect(expected);
  fs::rename(served_ + "/sync", served_ + "/moved");
  std::string output;
  EXPECT_EQ(RunJob(kRemoteJob, output), 1) << output << Log();
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  EXPECT_FALSE(fs::exists(served_ + "/sync"));
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteRun, testing::Values(Protocol::Ftp, Protocol::Sftp),
                         [](const testing::TestParamInfo<Protocol>& which) {
                           return which.param == Protocol::Ftp ? "Ftp" : "Sftp";
                         });

// A job made from an SFTP address that holds the login and the port: they go
// into the leg's members, the password sealed and never in the profile's
// text, and the job runs against that server.
TEST(SftpAddressJob, AJobMadeFromAnAddressWithItsLoginRunsOnThatServer) {
  ScratchInstanceHome home;
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  const std::string local = home / "local", served = home / "served";
  fs::create_directories(served + "/sync");
  const Contents expected = MakeFileServerTree(local);
  SshdServer sshd(served);
  if (!sshd.Started()) GTEST_SKIP() << sshd.SkipReason();
  const std::string port = std::to_string(sshd.Port());
  WriteFile(home / "known_hosts", "[127.0.0.1]:" + port + " " + sshd.PublicHostKey());
  home.Set("QUELVAR_KNOWN_HOSTS", home / "known_hosts");
  // Its blanks written as percent-codes, the password's and the user's.
  std::string password;
  for (const char c : std::string(SshdServer::kPassword)) password += c == ' ' ? "%20" : std::string(1, c);
  std::string output;
  ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", kRemoteJob, local,
                                 std::string("sftp://") + SshdServer::kUser + ":" + password +
                                     "@127.0.0.1:" + port + "/sync"},
                                "", output),
            0)
      << output;
  const std::string profile = ReadFile(home.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml");
  EXPECT_EQ(profile.find("secret"), std::string::npos) << profile;
  EXPECT_NE(profile.find("v=\"" + port + "\""), std::string::npos) << profile;
  ASSERT_EQ(RunJob(kRemoteJob, output), 0) << output;
  EXPECT_TRUE(ContentsOf(served + "/sync") == expected)
      << Differences(ContentsOf(served + "/sync"), expected);
}

// A job's folder that is not there on the SFTP server is no empty folder to
// fill, as a local folder that is not there is none: the run says it has
// fewer than two folders, fails, and makes nothing on the server.
TEST(SftpMissingFolder, AJobFolderThatIsNotThereIsNotSynchronisedInto) {
  ScratchInstanceHome home;
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  const std::string local = home / "local", served = home / "served";
  fs::create_directories(served);
  const Contents expected = MakeFileServerTree(local);
  SshdServer sshd(served);
  if (!sshd.Started()) GTEST_SKIP() << sshd.SkipReason();
  WriteFile(home / "known_hosts",
            "[127.0.0.1]:" + std::to_string(sshd.Port()) + " " + sshd.PublicHostKey());
  home.Set("QUELVAR_KNOWN_HOSTS", home / "known_hosts");
  MakeServerJob(home.ConfigFolder(), kRemoteJob, local, "sftp://127.0.0.1/missing/sync", "C_CSFTPLeg",
                SshdServer::kUser, SshdServer::kPassword, [&](std::string& text, size_t leg) {
                  SetLegNumber(text, leg, "PortNumber", sshd.Port());
                });
  std::string output;
  EXPECT_EQ(RunJob(kRemoteJob, output), 1) << output;
  EXPECT_NE(output.find("fewer than two of its folders are available"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(served + "/missing"));
  EXPECT_TRUE(ContentsOf(local) == expected) << Differences(ContentsOf(local), expected);
}

// Names of other scripts, and one with a combining accent, kept alike with an
// FTP server that keeps names as UTF-8 (pyftpdlib, vsftpd), whether the
// location asks for the server's UTF-8 mode or not: each side keeps one
// folder of each name, and a run with nothing changed rewrites nothing.
enum class FtpServerKind { Pyftpdlib, Vsftpd };

struct FtpNamesCase {
  FtpServerKind server;
  int utf8Mode;
};

std::string FtpNamesCaseName(const FtpNamesCase& which) {
  return std::string(which.server == FtpServerKind::Pyftpdlib ? "Pyftpdlib" : "Vsftpd") +
         (which.utf8Mode ? "Utf8Mode" : "PlainMode");
}

void PrintTo(const FtpNamesCase& which, std::ostream* out) { *out << FtpNamesCaseName(which); }

class FtpNamesRun : public testing::TestWithParam<FtpNamesCase> {
 protected:
  static constexpr char kServerFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  static constexpr char kServerFile[] =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xC3\xBCn\xC3\xAF.txt";

  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(local_);
    // The server holds a file of its own, in place before the server hands
    // its folder to its user.
    fs::create_directories(served_ + "/" + kServerFolder);
    WriteFile(served_ + "/" + kServerFile, "from the server");
    if (GetParam().server == FtpServerKind::Pyftpdlib) {
      pyftpdlib_ = std::make_unique<ScriptedFtpServer>(served_, "plain");
      if (!pyftpdlib_->Started()) GTEST_SKIP() << pyftpdlib_->SkipReason();
      port_ = pyftpdlib_->Port();
      login_ = ScriptedFtpServer::kUser;
      password_ = ScriptedFtpServer::kPassword;
    } else {
      vsftpd_ = std::make_unique<VsftpdServer>(served_, VsftpdServer::Options{});
      if (!vsftpd_->Started()) GTEST_SKIP() << vsftpd_->SkipReason();
      port_ = vsftpd_->Port();
      login_ = VsftpdServer::kUser;
      password_ = VsftpdServer::kPassword;
    }
  }

  // Each file's inode and time, the state folder's left out: a file written
  // again gets another.
  std::map<std::string, std::pair<ino_t, int64_t>> Stamps(const std::string& root) const {
    std::map<std::string, std::pair<ino_t, int64_t>> stamps;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      struct stat status {};
      if (entry.is_regular_file() &&
          !entry.path().lexically_relative(root).string().starts_with("_QUELVAR") &&
          stat(entry.path().c_str(), &status) == 0)
        stamps[entry.path().lexically_relative(root)] = {
            status.st_ino, int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
    }
    return stamps;
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kRemoteJob, output), 0) << output;
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    EXPECT_TRUE(ContentsOf(served_) == expected) << Differences(ContentsOf(served_), expected);
  }

  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string served_ = home_ / "served";
  std::unique_ptr<ScriptedFtpServer> pyftpdlib_;
  std::unique_ptr<VsftpdServer> vsftpd_;
  int port_ = 0;
  std::string login_;
  std::string password_;
};

TEST_P(FtpNamesRun, NamesOfOtherScriptsRoundTripAndANewRunRewritesNothing) {
  Contents expected = WriteTree(local_,
                                {"", "Gr\xC3\xBC\xC3\x9F\x65 \xC3\xA4\xC3\xB6\xC3\xBC",
                                 "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                                 kServerFolder, "cafe\xCC\x81"},
                                2, " \xC3\xBCn\xC3\xAF");
  expected[kServerFile] = "from the server";
  MakeServerJob(home_.ConfigFolder(), kRemoteJob, local_,
                "ftp://127.0.0.1:" + std::to_string(port_), "C_CFTPLeg", login_, password_,
                [&](std::string& text, size_t leg) {
                  SetLegNumber(text, leg, "UTF8Mode", GetParam().utf8Mode);
                });
  RunAndExpect(expected);
  RunAndExpect(expected);
  const auto served = Stamps(served_), local = Stamps(local_);
  RunAndExpect(expected);
  EXPECT_EQ(Stamps(served_), served);
  EXPECT_EQ(Stamps(local_), local);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpNamesRun,
    testing::Values(FtpNamesCase{FtpServerKind::Pyftpdlib, 0},
                    FtpNamesCase{FtpServerKind::Pyftpdlib, 1},
                    FtpNamesCase{FtpServerKind::Vsftpd, 0}, FtpNamesCase{FtpServerKind::Vsftpd, 1}),
    [](const testing::TestParamInfo<FtpNamesCase>& which) { return FtpNamesCaseName(which.param); });

}  // namespace
