// The start of the application as a process: the launcher's own options, the
// checks of the entry point and its failure ends, and the end on a signal.
// Each test runs an installation of its own, linked to the built files, in
// a scratch home without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "platform/Process.h"
#include "tests/app/LauncherProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The code is the exit status as the system hands it over, which keeps eight bits: a program
// ending with -1 shows up as 255.
struct Outcome {
  int code = 0;
  std::string output;
};

class StartupProcess : public testing::Test {
 protected:
  // With both variables removed, a started program finds neither an X nor a Wayland display of the
  // machine running the tests.
  StartupProcess() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
  }

  // Puts the installed program's path before the words, gives it empty input and returns once it
  // has ended, so it does not suit an instance that keeps running.
  Outcome Run(const std::string& program, const std::vector<std::string>& words) {
    std::vector<std::string> arguments{install_.Program(program)};
    arguments.insert(arguments.end(), words.begin(), words.end());
    Outcome outcome;
    outcome.code = qv::test::RunProgramWithInput(arguments, "", outcome.output);
    return outcome;
  }
  // An empty folder is the tests' evidence that a start ended before it set up an instance.
  bool RuntimeFolderIsEmpty() const { return fs::is_empty(home_.RuntimeFolder()); }
  // The socket appears once an instance has published its window, so the tests poll this to learn
  // that a first instance can be reached.
  bool HasWindowSocket() const {
    for (const auto& entry : fs::directory_iterator(home_.RuntimeFolder()))
      if (entry.path().string().ends_with("QuelvarWindow")) return true;
    return false;
  }

  ScratchInstanceHome home_;
  // Has to stay below home_, since its folder is made inside that home and members are built in
  // the order of their declaration.
  ScratchInstall install_{home_ / "install"};
};

TEST_F(StartupProcess, HelpListsEveryCommandWordOnALineOfItsOwnAndStartsNothing) {
  for (const char* option : {"--help", "-h"}) {
    // The option stands between other words, which shows that it works away from the first place
    // and keeps "s Demo" from starting a job.
    const Outcome help = Run("quelvar", {"-m", option, "s", "Demo"});
    EXPECT_EQ(help.code, 0) << option;
    // The search text includes the line break, two blanks and a trailing blank, so "s" is not
    // found inside "es" or "sg".
    for (const char* word :
         {"t", "m", "startup", "s", "a", "sg", "p", "r", "e", "es", "l", "lf", "autorun", "_wf",
          "setcur_job", "add_folder", "backup_tbx", "sync_folder", "open_folder"})
      EXPECT_NE(help.output.find(std::string("\n  ") + word + " "), std::string::npos)
          << option << " " << word;
  }
  EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(StartupProcess, VersionPrintsTheVersion) {
  const Outcome version = Run("quelvar", {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.output, "Quelvar " QUELVAR_VERSION "\n");
}

TEST_F(StartupProcess, TheCheckWordEndsZeroWithoutARuntimeFileOrMessage) {
  const Outcome check = Run("quelvar", {"t"});
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.output, "");
  EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(StartupProcess, AWordHoldingAQuoteIsRefusedWithTheWord) {
  const Outcome refused = Run("quelvar", {"-s", "my \"best\" job"});
  EXPECT_EQ(refused.code, 255);
  EXPECT_NE(refused.output.find("double quote"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("my \"best\" job"), std::string::npos) << refused.output;
  EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(StartupProcess, AnEmptyLanguagesFolderEndsMinusOneWithThePartsMessage) {
  // This installation is made without its language texts; Run would use install_, so the program
  // is started directly here.
  const ScratchInstall bare(home_ / "bare", false);
  std::vector<std::string> arguments{bare.Program("quelvar"), "-m"};
  Outcome outcome;
  outcome.code = qv::test::RunProgramWithInput(arguments, "", outcome.output);
  EXPECT_EQ(outcome.code, 255);
  EXPECT_NE(outcome.output.find("Fatal error when reading en.xlf file from \"Languages\" folder."),
            std::string::npos)
      << outcome.output;
}

TEST_F(StartupProcess, ASolutionStartLeavingAnErrorShowsExactlyOneBoxAndEndsMinusOne) {
  const Outcome failed = Run("start_helper", {"failing", "-m"});
  // The helper's own status is 1; the result of the start it tried is read from its output as
  // "exit -1".
  EXPECT_EQ(failed.code, 1);
  size_t boxes = 0;
  // Searching on from one character past each hit counts every box, so a second message for the
  // same error fails the test.
  for (size_t at = failed.output.find("box: "); at != std::string::npos;
       at = failed.output.find("box: ", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u) << failed.output;
  EXPECT_NE(failed.output.find("the solution cannot start"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("exit -1"), std::string::npos) << failed.output;
}

TEST_F(StartupProcess, ASecondStartHandsItsLineOverAndWithoutMTheProfileWindowIsAnnounced) {
  const std::string output = home_ / "first.out";
  qv::ProcessId first = 0;
  // The shell only redirects the output: $0 is the helper and $1 the file. Through exec the helper
  // takes over the shell's process, so the ID in first is the helper's own and the signal below
  // reaches it.
  ASSERT_EQ(qv::StartProcess({"sh", "-c", "exec \"$0\" profile -m > \"$1\" 2>&1",
                              install_.Program("start_helper"), output},
                             first),
            0u);
  // One deadline covers both waiting loops, so the start and the announcement share the 30
  // seconds.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!HasWindowSocket()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(10ms);
  }
  // Started minimised, the first shows no profile window of its own.
  EXPECT_EQ(Run("quelvar", {"-m", "-e", "-s"}).code, 0);
  // Without the word m the line asks for the window, which the first instance then has to
  // announce.
  EXPECT_EQ(Run("quelvar", {}).code, 0);
  // Without a browser the first says which private file opens the window.
  const std::string announcement = "To see the window, open file://" + home_.RuntimeFolder() + "/quelvar/";
  while (qv::test::ReadFile(output).find(announcement) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << qv::test::ReadFile(output);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(qv::test::ReadFile(output).find("/open?"), std::string::npos);
  // The forwarded "e" did not end the first instance.
  EXPECT_TRUE(qv::IsProcessAlive(first));
  kill(static_cast<pid_t>(first), SIGTERM);
  EXPECT_EQ(qv::test::WaitForLauncher(static_cast<pid_t>(first), 60s), 0)
      << "the first did not end within 60 s of its signal\n"
      << qv::test::ReadFile(output);
}

TEST_F(StartupProcess, AnEndingSignalStopsTheSolutionAndEndsZero) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // A socket left by the previous signal's instance would end the wait below at once, before the
    // new instance is up.
    for (const auto& entry : fs::directory_iterator(home_.RuntimeFolder())) fs::remove_all(entry);
    const std::string output = home_ / ("signal-" + std::to_string(signal));
    qv::ProcessId process = 0;
    ASSERT_EQ(qv::StartProcess({"sh", "-c", "exec \"$0\" profile -m > \"$1\" 2>&1",
                                install_.Program("start_helper"), output},
                               process),
              0u);
    // The loop runs right after the instance's window is published.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!HasWindowSocket()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(10ms);
    }
    // The socket comes just before the message loop runs; the pause gives the loop time to start,
    // so that the signal meets a running instance.
    std::this_thread::sleep_for(300ms);
    kill(process, signal);
    ASSERT_EQ(qv::test::WaitForLauncher(process, 60s), 0)
        << signal << ": it did not end by itself within 60 s of the signal";
    const std::string said = qv::test::ReadFile(output);
    // A zero status alone would not show that the solution was stopped, so the helper's own
    // messages are checked too.
    EXPECT_NE(said.find("solution stopped"), std::string::npos) << said;
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
  }
}

}  // namespace
