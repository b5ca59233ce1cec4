// A job between a local folder and a folder on the storage server, run from
// the command line as a system task runs it: the job is made with the
// location "cv:\store", the location's connection is written into the saved
// profile (as the location window would), and the launcher runs the job
// against the test server, run after run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "InstanceTestSupport.h"
#include "framework/values/SecretText.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kJob[] = "Server";
constexpr char kPassword[] = "ann-s-run-password";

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

void Write(const std::string& path, const std::string& bytes, std::chrono::seconds age) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, bytes);
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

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
    qv::test::CorvanelServerOptions options;
    options.root = serverRoot_;
    options.stallOnceMarker = stallOnceMarker;
    options.user = "ann";
    options.password = kPassword;
    server_ = std::make_unique<qv::test::CorvanelTestServer>(options);
    return server_->Started();
  }

  // The job, and the connection of its server folder in the saved profile.
  void MakeJob() {
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kJob, left_, "cv:\\store"}),
              0);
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

  struct Outcome {
    int code = 0;
    std::string output;
  };
  Outcome Run() {
    Outcome outcome;
    outcome.code = qv::test::RunProgramWithInput(
        {QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kJob}, "", outcome.output);
    return outcome;
  }
  void RunAndExpect(const Contents& expected) {
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.code, 0) << outcome.output << ReadFile(LogPath());
    EXPECT_EQ(ContentsOf(left_), expected) << ReadFile(LogPath());
    EXPECT_EQ(ContentsOf(serverRoot_ + "/store"), expected) << ReadFile(LogPath());
  }

  // Starts a run and kills it with SIGKILL once `marker` exists; false when
  // the run ended first or nothing happened within two minutes.
  bool RunKilledWhen(const std::string& marker) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const char* program = QUELVAR_STAGE_DIR "/bin/quelvar";
      execl(program, program, "-e", "-m", "-l", "-s", kJob, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         std::chrono::steady_clock::now() < deadline;) {
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      if (fs::exists(marker)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }

  std::string LogPath() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"; }

  ScratchInstanceHome home_;
  std::string left_ = home_ / "left";
  std::string serverRoot_ = home_ / "server";
  std::unique_ptr<qv::test::CorvanelTestServer> server_;
};

TEST_F(CorvanelRun, ChangesOnBothSidesConvergeAndNoPasswordIsLogged) {
  if (!StartServer()) GTEST_SKIP() << server_->SkipReason();
  Write(left_ + "/notes.txt", "first notes\n", std::chrono::hours(2));
  Write(left_ + "/photos/holiday.jpg", std::string(300000, '\x7f'), std::chrono::hours(2));
  Write(left_ + "/photos/deep/readme.txt", "read me\n", std::chrono::hours(2));
  Contents expected{{"notes.txt", "first notes\n"},
                    {"photos", "<folder>"},
                    {"photos/holiday.jpg", std::string(300000, '\x7f')},
                    {"photos/deep", "<folder>"},
                    {"photos/deep/readme.txt", "read me\n"}};
  MakeJob();
  RunAndExpect(expected);

  // One change on each side: each goes to the other.
  Write(left_ + "/notes.txt", "notes changed here\n", std::chrono::minutes(30));
  Write(serverRoot_ + "/store/photos/new.txt", "new on the server\n", std::chrono::minutes(20));
  expected["notes.txt"] = "notes changed here\n";
  expected["photos/new.txt"] = "new on the server\n";
  RunAndExpect(expected);
  // And a run with nothing changed leaves both as they are.
  RunAndExpect(expected);

  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Job \"Server\": synchronisation finished"), std::string::npos) << log;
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
  Write(left_ + "/big.bin", oldContent, std::chrono::hours(2));
  Contents expected{{"big.bin", oldContent}};
  MakeJob();
  RunAndExpect(expected);

  // Several pieces: the server stops answering after the first.
  const std::string newContent(500000, 'n');
  Write(left_ + "/big.bin", newContent, std::chrono::minutes(30));
  ASSERT_TRUE(RunKilledWhen(marker)) << ReadFile(LogPath());
  EXPECT_EQ(ContentsOf(serverRoot_ + "/store"), expected);
  EXPECT_EQ(ReadFile(left_ + "/big.bin"), newContent);

  expected["big.bin"] = newContent;
  RunAndExpect(expected);
}

}  // namespace
