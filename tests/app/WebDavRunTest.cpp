// A local folder and a WebDAV folder of Apache on loopback kept alike from the
// command line ("-e -m -l -s <job>"): the first run, changes on both sides,
// and a run killed while it uploads, run again.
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
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;
using qv::test::ApacheDavServer;
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kJob[] = "Web";

// Every file below the folder, the state folder and Apache's own files left out.
Contents ContentsOf(const std::string& folder) {
  Contents contents;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string relative = fs::relative(it->path(), folder).string();
    if (relative == "_QUELVAR") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().filename().string().starts_with(".davfs")) continue;
    contents[relative] = it->is_directory() ? "<folder>" : ReadFile(it->path().string());
  }
  return contents;
}

// The names whose contents differ or that only one side holds.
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

// About fifty files in nested folders, with names a server must be sent
// encoded.
Contents MakeTree(const std::string& root) {
  Contents expected;
  const char* folders[] = {"", "a b", "a b/c+d", "100%", "#tag", "why?", "\xC3\xA9t\xC3\xA9",
                           "\xF0\x9F\x93\x81"};
  int n = 0;
  for (const char* folder : folders) {
    if (*folder) expected[folder] = "<folder>";
    for (int i = 0; i < 6; ++i, ++n) {
      const std::string name = std::string(*folder ? folder + std::string("/") : "") + "file " +
                               std::to_string(i) + (i % 2 ? "+x" : "") + ".txt";
      const std::string bytes = std::string(static_cast<size_t>(1 + n * 997 % 70000), 'a' + n % 26);
      fs::create_directories(fs::path(root + "/" + name).parent_path());
      WriteFile(root + "/" + name, bytes);
      fs::last_write_time(root + "/" + name, fs::file_time_type::clock::now() - std::chrono::hours(2));
      expected[name] = bytes;
    }
  }
  return expected;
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
    std::string output;
    ASSERT_EQ(qv::test::RunProgramWithInput(
                  {QUELVAR_NEW_JOB, "--log-to-file", kJob, local_, Address()}, "", output),
              0)
        << output;
    // The login goes into the server leg's members, as the location wizard
    // puts it there.
    const std::string profile = home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
    std::string text = ReadFile(profile);
    const size_t leg = text.find("c=\"C_CWebDAVLeg\">");
    ASSERT_NE(leg, std::string::npos);
    std::string sealed;
    ASSERT_TRUE(SecretToStoredText(kPassword, sealed));
    for (const auto& [key, value] : {std::pair{std::string("LoginName"), std::string(kLogin)},
                                     std::pair{std::string("Password"), sealed}}) {
      const std::string empty = "<m k=\"" + key + "\" v=\"\"/>";
      const size_t member = text.find(empty, leg);
      ASSERT_NE(member, std::string::npos) << key;
      text.replace(member, empty.size(), "<m k=\"" + key + "\" v=\"" + value + "\"/>");
    }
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
    EXPECT_TRUE(ContentsOf(served_) == expected) << Differences(ContentsOf(served_), expected);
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
  Contents expected = MakeTree(local_);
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
  // Killed once a few uploads are through and more are under way.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < limit) {
    const std::string log = apache_->AccessLog();
    size_t puts = 0;
    for (size_t at = log.find("PUT /dav/big"); at != std::string::npos;
         at = log.find("PUT /dav/big", at + 1))
      ++puts;
    if (puts >= 3) break;
    if (waitpid(run, &status, WNOHANG) == run) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(ended) << "the run ended before it could be killed";
  kill(run, SIGKILL);
  waitpid(run, &status, 0);
  // Whatever reached its final name is whole.
  const Contents left = ContentsOf(served_);
  EXPECT_LT(left.size(), expected.size()) << "killed after the last upload";
  for (const auto& [name, bytes] : left) {
    ASSERT_TRUE(expected.count(name)) << name;
    EXPECT_EQ(bytes.size(), expected[name].size()) << name;
    EXPECT_TRUE(bytes == expected[name]) << name;
  }
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

}  // namespace
