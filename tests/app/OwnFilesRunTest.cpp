// A run from the command line ("-e -m -l -s <job>") where another program put
// something else in the place of the program's own files (a FIFO for a
// settings or profile file, a link for a job folder's own folder), or gave a
// file a name made to forge lines of the log. Each run has a time limit, so a run that waits for
// ever fails the test instead of holding it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kOwnJob[] = "Own";

class OwnFilesRun : public testing::Test {
 protected:
  struct Outcome {
    std::optional<int> code;  // none: the run did not end within its limit
    std::string output;
  };

  OwnFilesRun() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(left_);
    fs::create_directories(right_);
  }

  void MakeJob() {
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kOwnJob, left_, right_}), 0);
  }

  Outcome Run() {
    const std::string output = home_ / "run output";
    fs::remove(output);
    const pid_t run = qv::test::StartLauncher(kOwnJob, output);
    Outcome outcome;
    outcome.code = qv::test::WaitForLauncher(run, std::chrono::minutes(2));
    outcome.output = ReadFile(output);
    return outcome;
  }

  std::string Log() const { return ReadFile(DataFile("default.log")); }

  std::string DataFile(const std::string& name) const {
    return home_.ConfigFolder() + "/quelvar/_QUELVAR/" + name;
  }

  ScratchInstanceHome home_;
  std::string left_ = home_ / "left";
  std::string right_ = home_ / "right";
};

// A FIFO where the profile or the settings belong: a plain open of it waits
// until some program writes, and the signal that ends a run waits behind it.
TEST_F(OwnFilesRun, AFifoInPlaceOfTheProfileOrTheSettingsIsNamedAndHoldsUpNothing) {
  MakeJob();
  for (const char* name : {"default settings.xml", "default profile.xml"}) {
    SCOPED_TRACE(name);
    const std::string file = DataFile(name);
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const Outcome outcome = Run();
    ASSERT_TRUE(outcome.code.has_value()) << "the run waited on the FIFO\n" << outcome.output;
    EXPECT_NE(outcome.output.find(file), std::string::npos) << outcome.output;
  }
}

// A link to a folder outside the job in the place of a job folder's own
// folder, or of its versions folder: the run ends, naming the link, and
// writes nothing through it.
TEST_F(OwnFilesRun, ALinkInPlaceOfAFoldersOwnFolderIsNamedAndNothingGoesThroughIt) {
  WriteFile(left_ + "/a.txt", "left");
  MakeJob();
  const Outcome first = Run();
  ASSERT_EQ(first.code, 0) << first.output;
  WriteFile(left_ + "/a.txt", "changed on the left");
  for (const std::string link : {"/_QUELVAR", "/_QUELVAR/Versioning"}) {
    SCOPED_TRACE(link);
    const std::string outside = home_ / ("outside" + std::to_string(link.size()));
    fs::create_directories(outside);
    const std::string place = right_ + link;
    const bool kept = fs::exists(place);
    if (kept) fs::rename(place, place + ".kept");
    fs::create_directory_symlink(outside, place);
    const Outcome outcome = Run();
    ASSERT_TRUE(outcome.code.has_value()) << "the run did not end\n" << outcome.output;
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    EXPECT_NE(outcome.output.find(place + " is a link"), std::string::npos) << outcome.output;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFile(right_ + "/a.txt"), "left");
    fs::remove(place);
    if (kept) fs::rename(place + ".kept", place);
  }
}

// The lines of the text that hold `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// A line end is a legal character of a name: the file is copied under its
// name, and every line that names it shows the line end escaped, so that the
// name neither splits its line nor writes one of its own into the log.
TEST_F(OwnFilesRun, ANameWithALineEndIsCopiedAsItIsAndShownEscapedInTheLog) {
  const std::string forged = "[12-28-26 08:30] Forged line";
  const std::string name = "evil\n" + forged + ".txt";
  WriteFile(left_ + "/" + name, "forging");
  MakeJob();
  const Outcome outcome = Run();
  ASSERT_EQ(outcome.code, 0) << outcome.output;
  EXPECT_EQ(ReadFile(right_ + "/" + name), "forging");
  for (const std::string& text : {outcome.output, Log()}) {
    const std::vector<std::string> naming = LinesWith(text, "Forged line");
    EXPECT_FALSE(naming.empty()) << text;
    for (const std::string& line : naming)
      EXPECT_NE(line.find("evil\\x0A" + forged), std::string::npos) << line;
  }
}

}  // namespace
