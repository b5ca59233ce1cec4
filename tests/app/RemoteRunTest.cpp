// A local folder and an FTP folder of vsftpd, or an SFTP folder of sshd, on
// loopback kept alike from the command line ("-e -m -l -s <job>"): the first
// run, changes on both sides, and a run killed while it uploads, run again.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "framework/values/SecretText.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/SshdServer.h"
#include "tests/support/VsftpdServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kJob[] = "Remote";

// Every file below the folder, the state folder left out.
Contents ContentsOf(const std::string& folder) {
  Contents contents;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string relative = fs::relative(it->path(), folder).string();
    if (relative == "_QUELVAR") {
      it.disable_recursion_pending();
      continue;
    }
    contents[relative] = it->is_directory() ? "<folder>" : ReadFile(it->path().string());
  }
  return contents;
}

std::string Differences(const Contents& got, const Contents& expected) {
  std::string names;
  for (const auto& [name, bytes] : got) {
    const auto other = expected.find(name);
    if (other == expected.end()) names += " +" + name;
    else if (other->second != bytes) names += " ~" + name;
  }
  for (const auto& [name, bytes] : expected)
    if (!got.count(name)) names += " -" + name;
  return names;
}

Contents MakeTree(const std::string& root) {
  Contents expected;
  const char* folders[] = {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"};
  int n = 0;
  for (const char* folder : folders) {
    if (*folder) expected[folder] = "<folder>";
    for (int i = 0; i < 5; ++i, ++n) {
      const std::string name = std::string(*folder ? folder + std::string("/") : "") + "file " +
                               std::to_string(i) + ".txt";
      const std::string bytes = std::string(static_cast<size_t>(1 + n * 997 % 70000), 'a' + n % 26);
      fs::create_directories(fs::path(root + "/" + name).parent_path());
      WriteFile(root + "/" + name, bytes);
      fs::last_write_time(root + "/" + name, fs::file_time_type::clock::now() - std::chrono::hours(2));
      expected[name] = bytes;
    }
  }
  return expected;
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
      ftp_ = std::make_unique<qv::test::VsftpdServer>(served_, qv::test::VsftpdServer::Options{});
      if (!ftp_->Started()) GTEST_SKIP() << ftp_->SkipReason();
      port_ = ftp_->Port();
      login_ = qv::test::VsftpdServer::kUser;
      password_ = qv::test::VsftpdServer::kPassword;
    } else {
      sshd_ = std::make_unique<qv::test::SshdServer>(served_);
      if (!sshd_->Started()) GTEST_SKIP() << sshd_->SkipReason();
      port_ = sshd_->Port();
      login_ = qv::test::SshdServer::kUser;
      password_ = qv::test::SshdServer::kPassword;
      const std::string knownHosts = home_ / "known_hosts";
      WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(port_) + " " + sshd_->PublicHostKey());
      home_.Set("QUELVAR_KNOWN_HOSTS", knownHosts);
    }
  }

  void MakeJob() {
    const bool ftp = GetParam() == Protocol::Ftp;
    const std::string address =
        ftp ? "ftp://127.0.0.1:" + std::to_string(port_) + "/sync" : "sftp://127.0.0.1/sync";
    std::string output;
    ASSERT_EQ(qv::test::RunProgramWithInput(
                  {QUELVAR_NEW_JOB, "--log-to-file", kJob, local_, address}, "", output),
              0)
        << output;
    // The login (and the SFTP port) go into the server leg's members, as the
    // location wizard puts them there.
    const std::string profile = home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
    std::string text = ReadFile(profile);
    const size_t leg = text.find(ftp ? "c=\"C_CFTPLeg\">" : "c=\"C_CSFTPLeg\">");
    ASSERT_NE(leg, std::string::npos) << text;
    std::string sealed;
    ASSERT_TRUE(SecretToStoredText(password_, sealed));
    std::vector<std::pair<std::string, std::string>> members = {{"LoginName", login_},
                                                                {"Password", sealed}};
    for (const auto& [key, value] : members) {
      const std::string empty = "<m k=\"" + key + "\" v=\"\"/>";
      const size_t member = text.find(empty, leg);
      ASSERT_NE(member, std::string::npos) << key << "\n" << text.substr(leg, 2000);
      text.replace(member, empty.size(), "<m k=\"" + key + "\" v=\"" + value + "\"/>");
    }
    // The SFTP port is no part of its address; FTP names go as UTF-8.
    const auto number = [&](const std::string& key, int value) {
      const size_t member = text.find("<m k=\"" + key + "\" v=\"", leg);
      ASSERT_NE(member, std::string::npos) << key << "\n" << text.substr(leg, 2000);
      const size_t end = text.find("\"/>", member);
      text.replace(member, end + 3 - member,
                   "<m k=\"" + key + "\" v=\"" + std::to_string(value) + "\"/>");
    };
    if (ftp)
      number("UTF8Mode", 1);
    else
      number("PortNumber", port_);
    WriteFile(profile, text);
  }

  int Run(std::string& output) {
    return qv::test::RunProgramWithInput(
        {QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kJob}, "", output);
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(Run(output), 0) << output << Log();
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
  std::unique_ptr<qv::test::VsftpdServer> ftp_;
  std::unique_ptr<qv::test::SshdServer> sshd_;
  int port_ = 0;
  std::string login_;
  std::string password_;
};

TEST_P(RemoteRun, ALocalTreeAndARemoteFolderBecomeAlike) {
  Contents expected = MakeTree(local_);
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
  Contents expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "big " + std::to_string(i) + ".bin";
    const std::string bytes(2'000'000 + static_cast<size_t>(i), static_cast<char>('A' + i % 26));
    WriteFile(local_ + "/" + name, bytes);
    expected[name] = bytes;
  }
  MakeJob();
  std::vector<std::string> arguments = {QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s",
                                        kJob};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t run = -1;
  ASSERT_EQ(posix_spawn(&run, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // Killed once a few files are in place and more are under way.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < limit) {
    size_t placed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(served_ + "/sync", error))
      placed += entry.path().filename().string().starts_with("big ") ? 1 : 0;
    if (placed >= 3) break;
    if (waitpid(run, &status, WNOHANG) == run) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(ended) << "the run ended before it could be killed";
  kill(run, SIGKILL);
  waitpid(run, &status, 0);
  const Contents left = ContentsOf(served_ + "/sync");
  EXPECT_LT(left.size(), expected.size()) << "killed after the last upload";
  for (const auto& [name, bytes] : left) {
    ASSERT_TRUE(expected.count(name)) << name;
    EXPECT_TRUE(bytes == expected[name]) << name;
  }
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteRun, testing::Values(Protocol::Ftp, Protocol::Sftp),
                         [](const testing::TestParamInfo<Protocol>& which) {
                           return which.param == Protocol::Ftp ? "Ftp" : "Sftp";
                         });

}  // namespace
