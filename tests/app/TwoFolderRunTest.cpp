// Two local folders kept alike from the command line, the way a system task
// runs a job: the job is made through the program's own objects, then the
// launcher runs it as a process of its own with "-e -m -l -s <job>", run
// after run. After each run both folders hold, byte for byte, what the run
// should leave; the exit code says whether the run succeeded; the state and
// the trace log are written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/FolderContents.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Contents;
using qv::test::ContentsOf;
using qv::test::kFolderEntry;
using qv::test::kStateFolder;
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kPairJob[] = "Pair";
constexpr char kRunSeconds[] = "120";  // the run's limit, for timeout(1)
constexpr int kTimedOut = 124;       // timeout(1)'s status when it ended the run

// LeakSanitizer's check at a program's end follows the program's own threads
// through ptrace, which a program strace already follows cannot do: in a build
// with AddressSanitizer the programs a test traces leave the leak check out.
// Any other build keeps the environment as it is.
qv::test::ScopedEnvironment LeakCheckLeftOutUnderTrace() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::optional<std::string> value;
  if (options) value = options;
#ifdef __SANITIZE_ADDRESS__
  value = value.value_or("") + ":detect_leaks=0";
#endif
  return qv::test::ScopedEnvironment("ASAN_OPTIONS", value);
}

// A listening socket's file at `path`, bound through the folder's handle so
// that a long scratch path still fits a socket address.
bool BindSocketAt(const std::string& path) {
  const fs::path place(path);
  const int folder = open(place.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name =
      "/proc/self/fd/" + std::to_string(folder) + "/" + place.filename().string();
  bool bound = folder >= 0 && fd >= 0 && name.size() < sizeof address.sun_path;
  if (bound) {
    name.copy(address.sun_path, name.size());
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (fd >= 0) close(fd);
  if (folder >= 0) close(folder);
  return bound;
}

ino_t Inode(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The versions kept below the folder's "_QUELVAR/Versioning/<date time>/", by
// the path of the item they were.
Contents VersionsIn(const std::string& folder) {
  Contents versions;
  const fs::path root = fs::path(folder) / kStateFolder / "Versioning";
  if (!fs::exists(root)) return versions;
  for (const auto& run : fs::directory_iterator(root))
    for (const auto& entry : fs::recursive_directory_iterator(run.path()))
      if (entry.is_regular_file())
        versions[fs::relative(entry.path(), run.path()).string()] = ReadFile(entry.path().string());
  return versions;
}

// Every file kept below "_QUELVAR/Versioning", whatever folder of a minute
// holds it: the same path kept twice counts twice.
std::multiset<std::string> AllVersionBytes(const std::string& folder) {
  std::multiset<std::string> bytes;
  const fs::path root = fs::path(folder) / kStateFolder / "Versioning";
  if (!fs::exists(root)) return bytes;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) bytes.insert(ReadFile(entry.path().string()));
  return bytes;
}

class TwoFolderRun : public testing::Test {
 protected:
  struct Outcome {
    int code = 0;
    std::string output;
    std::string log;  // what the run added to the trace log
  };

  TwoFolderRun() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(left_);
    fs::create_directories(right_);
  }

  void MakeJob() {
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kPairJob, left_, right_}), 0);
    ASSERT_TRUE(
        fs::is_regular_file(home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml"));
  }

  // A run under a file size limit of 200 KiB whose signal is ignored: a
  // bigger copy fails with an error of its own, as on a full disk.
  Outcome RunWithSmallFileLimit() {
    const std::string before = ReadFile(LogPath());
    Outcome outcome;
    outcome.code = qv::test::RunProgramWithInput(
        {"timeout", "-k", "10", kRunSeconds, "sh", "-c",
         "ulimit -f 200; trap '' XFSZ; exec \"$0\" \"$@\"", QUELVAR_STAGE_DIR "/bin/quelvar", "-e",
         "-m", "-l", "-s", kPairJob},
        "", outcome.output);
    EXPECT_NE(outcome.code, kTimedOut) << "the run did not end within " << kRunSeconds << " s";
    outcome.log = ReadFile(LogPath()).substr(before.size());
    return outcome;
  }

  // A run that does not end within the limit is killed and fails the test.
  Outcome Run(const std::string& job = kPairJob) { return RunWith({"-e", "-m", "-l", "-s", job}); }

  // The launcher with these words.
  Outcome RunWith(const std::vector<std::string>& words) {
    const std::string before = ReadFile(LogPath());
    Outcome outcome;
    std::vector<std::string> command = runAs_;
    for (const std::string& word : {std::string("timeout"), std::string("-k"), std::string("10"),
                                    std::string(kRunSeconds), launcher_})
      command.push_back(word);
    command.insert(command.end(), words.begin(), words.end());
    outcome.code = qv::test::RunProgramWithInput(command, "", outcome.output);
    EXPECT_NE(outcome.code, kTimedOut) << "the run did not end within " << kRunSeconds << " s";
    outcome.log = ReadFile(LogPath()).substr(before.size());
    return outcome;
  }

  // A run that succeeds and leaves both folders holding exactly `expected`.
  Outcome RunAndExpect(const Contents& expected) {
    Outcome outcome = Run();
    EXPECT_EQ(outcome.code, 0) << outcome.output << outcome.log;
    EXPECT_EQ(ContentsOf(left_), expected) << outcome.log;
    EXPECT_EQ(ContentsOf(right_), expected) << outcome.log;
    return outcome;
  }

  // A file whose time lies `age` in the past, so that each change of a run
  // is clearly later than the state the run before recorded.
  static void Write(const std::string& path, const std::string& bytes, std::chrono::seconds age) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }

  // The first run over a left folder of three files in two folders.
  Contents FirstRun() {
    Write(left_ + "/notes.txt", "first notes\n", std::chrono::hours(2));
    Write(left_ + "/photos/holiday.jpg", std::string(300000, '\x7f'), std::chrono::hours(2));
    Write(left_ + "/photos/deep/readme.txt", "read me\n", std::chrono::hours(2));
    const Contents expected{{"notes.txt", "first notes\n"},
                            {"photos", kFolderEntry},
                            {"photos/holiday.jpg", std::string(300000, '\x7f')},
                            {"photos/deep", kFolderEntry},
                            {"photos/deep/readme.txt", "read me\n"}};
    MakeJob();
    RunAndExpect(expected);
    return expected;
  }

  std::string LogPath() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"; }

  // Later runs go as an ordinary account, for whom a folder's mode holds:
  // as root that is "nobody", which is given the scratch home; false when
  // that cannot be done here.
  bool RunAsOrdinaryUser() {
    if (geteuid() != 0) return true;
    const passwd* account = getpwnam("nobody");
    if (!account || !qv::test::HasProgram("runuser")) return false;
    chmod(home_.Root().c_str(), 0711);
    for (const auto& entry : fs::recursive_directory_iterator(home_.Root()))
      if (lchown(entry.path().c_str(), account->pw_uid, account->pw_gid) != 0) return false;
    if (chown(home_.Root().c_str(), account->pw_uid, account->pw_gid) != 0) return false;
    // The build folder may lie where that account cannot pass (a clone inside
    // a folder of mode 0700): it runs the launcher from the scratch home.
    install_ = std::make_unique<ScratchInstall>(home_ / "install");
    launcher_ = install_->Program("quelvar");
    // The scratch home's environment goes with the run.
    runAs_ = {"runuser", "-p", "-u", "nobody", "--"};
    return true;
  }

  ScratchInstanceHome home_;
  std::unique_ptr<ScratchInstall> install_;
  std::string launcher_ = QUELVAR_STAGE_DIR "/bin/quelvar";
  std::vector<std::string> runAs_;  // before the launcher's words
  std::string left_ = home_ / "left";
  std::string right_ = home_ / "right";
};

TEST_F(TwoFolderRun, TheFirstRunCopiesEverythingAndWritesStateAndTraceLog) {
  FirstRun();
  for (const std::string& folder : {left_, right_})
    EXPECT_TRUE(fs::is_regular_file(folder + "/_QUELVAR/metadata.xml")) << folder;
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Job \"Pair\": synchronization finished"), std::string::npos) << log;
  EXPECT_NE(log.find(" files processed, "), std::string::npos) << log;
  // The progress a user sees: items and bytes done of planned, rate, time left.
  EXPECT_NE(log.find("Job \"Pair\": 100% done, "), std::string::npos) << log;
  EXPECT_NE(log.find(" of 5 items, "), std::string::npos) << log;
  EXPECT_NE(log.find(" bytes/s, 0 s left\r\n"), std::string::npos) << log;
}

TEST_F(TwoFolderRun, OnATerminalTheRunShowsItsProgressAndSummary) {
  if (!qv::test::HasProgram("script")) GTEST_SKIP() << "no script(1) to give the run a terminal";
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  MakeJob();
  // script(1) runs the launcher on a pseudo-terminal of its own.
  const std::string command =
      std::string(QUELVAR_STAGE_DIR) + "/bin/quelvar -e -m -l -s " + kPairJob;
  std::string output;
  EXPECT_EQ(qv::test::RunProgramWithInput({"script", "-qec", command, "/dev/null"}, "", output), 0)
      << output;
  for (const char* line : {"Job \"Pair\": analysis started", "Job \"Pair\": 100% done, ",
                           " bytes/s, 0 s left", " files processed, ", "synchronization finished"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  EXPECT_EQ(ReadFile(right_ + "/notes.txt"), "notes\n");
}

TEST_F(TwoFolderRun, ASecondRunWithoutChangesCopiesNothing) {
  const Contents expected = FirstRun();
  // A copy puts a new file in place: the same inode is the same file.
  const ino_t copied = Inode(right_ + "/photos/holiday.jpg");
  const Outcome second = RunAndExpect(expected);
  EXPECT_EQ(second.log.find("Copied"), std::string::npos) << second.log;
  EXPECT_EQ(second.log.find("Deleted"), std::string::npos) << second.log;
  EXPECT_EQ(Inode(right_ + "/photos/holiday.jpg"), copied);
  EXPECT_TRUE(VersionsIn(left_).empty());
  EXPECT_TRUE(VersionsIn(right_).empty());
}

// A run that finds both folders as the last run stored them leaves both state
// files as they are; a change on one side alone, even one no copy follows (a
// folder's time), has both written again.
TEST_F(TwoFolderRun, ARunThatFindsNothingChangedLeavesTheStateFilesAsTheyAre) {
  const Contents expected = FirstRun();
  // The first run's copies changed the right's folders after it listed them.
  RunAndExpect(expected);
  const auto identities = [&] {
    std::vector<std::pair<ino_t, std::string>> files;
    for (const std::string& folder : {left_, right_}) {
      const std::string state = folder + "/" + kStateFolder + "/metadata.xml";
      files.emplace_back(Inode(state), ReadFile(state));
    }
    return files;
  };
  const auto written = identities();
  const Outcome unchanged = RunAndExpect(expected);
  EXPECT_NE(unchanged.log.find("synchronization finished"), std::string::npos) << unchanged.log;
  EXPECT_EQ(identities(), written);

  fs::last_write_time(left_ + "/photos/deep",
                      fs::file_time_type::clock::now() - std::chrono::minutes(5));
  RunAndExpect(expected);
  const auto rewritten = identities();
  for (size_t side = 0; side < written.size(); ++side)
    EXPECT_NE(rewritten[side].first, written[side].first) << side;
}

TEST_F(TwoFolderRun, AChangeOnEitherSideGoesToTheOtherAndTheOldOneIsKept) {
  Contents expected = FirstRun();
  // Right, then left: each run carries its side's change over.
  Write(right_ + "/notes.txt", "notes changed on the right\n", std::chrono::minutes(30));
  expected["notes.txt"] = "notes changed on the right\n";
  RunAndExpect(expected);
  EXPECT_EQ(VersionsIn(left_), (Contents{{"notes.txt", "first notes\n"}}));

  Write(left_ + "/photos/deep/readme.txt", "read me again, longer\n", std::chrono::minutes(20));
  Write(left_ + "/photos/new.txt", "new on the left\n", std::chrono::minutes(20));
  expected["photos/deep/readme.txt"] = "read me again, longer\n";
  expected["photos/new.txt"] = "new on the left\n";
  RunAndExpect(expected);
  EXPECT_EQ(VersionsIn(right_)["photos/deep/readme.txt"], "read me\n");
}

TEST_F(TwoFolderRun, BothSidesChangedTheLaterWinsAndTheLoserIsKeptAsAVersion) {
  Contents expected = FirstRun();
  Write(left_ + "/notes.txt", "the left's older change\n", std::chrono::minutes(40));
  Write(right_ + "/notes.txt", "the right's later change, longer\n", std::chrono::minutes(10));
  expected["notes.txt"] = "the right's later change, longer\n";
  RunAndExpect(expected);
  EXPECT_EQ(VersionsIn(left_), (Contents{{"notes.txt", "the left's older change\n"}}));
  EXPECT_TRUE(VersionsIn(right_).empty());
}

// "-e -a" ends once the analysis has: the job's sessions close, nothing is
// copied, and the exit status says whether the analysis could be made.
TEST_F(TwoFolderRun, AnAnalysisThatEndsTheApplicationEndsWhenItHasAndCopiesNothing) {
  const Contents expected = FirstRun();
  Write(left_ + "/notes.txt", "changed, not yet synchronised\n", std::chrono::minutes(30));
  const Outcome analysed = RunWith({"-e", "-m", "-l", "-a", kPairJob});
  EXPECT_EQ(analysed.code, 0) << analysed.output << analysed.log;
  EXPECT_NE(analysed.log.find("Job \"Pair\": analysis finished"), std::string::npos)
      << analysed.log;
  EXPECT_EQ(analysed.log.find("Copied"), std::string::npos) << analysed.log;
  EXPECT_EQ(ContentsOf(right_), expected);

  // An analysis that cannot be made ends the application as well, with 1.
  fs::rename(right_, right_ + " gone");
  const Outcome refused = RunWith({"-e", "-m", "-l", "-a", kPairJob});
  EXPECT_EQ(refused.code, 1) << refused.output << refused.log;
  fs::rename(right_ + " gone", right_);

  // Analysed and synchronised on one line: the end waits for both.
  const Outcome both = RunWith({"-e", "-m", "-l", "-a", "-s", kPairJob});
  EXPECT_EQ(both.code, 0) << both.output << both.log;
  EXPECT_EQ(ReadFile(right_ + "/notes.txt"), "changed, not yet synchronised\n");
}

TEST_F(TwoFolderRun, ADeletionIsCarriedOverOnlyWhereTheOtherSideIsUnchanged) {
  Contents expected = FirstRun();
  // Deleted on the left, unchanged on the right: deleted there too, kept as a version.
  fs::remove(left_ + "/photos/deep/readme.txt");
  expected.erase("photos/deep/readme.txt");
  const Outcome deleted = RunAndExpect(expected);
  EXPECT_NE(deleted.log.find("Job \"Pair\": 1 deleted, 0 conflicts, 0 errors"), std::string::npos)
      << deleted.log;
  EXPECT_EQ(VersionsIn(right_), (Contents{{"photos/deep/readme.txt", "read me\n"}}));

  // Deleted on the right while changed on the left: the change wins and comes back.
  fs::remove(right_ + "/notes.txt");
  Write(left_ + "/notes.txt", "changed while deleted on the other side\n", std::chrono::minutes(5));
  expected["notes.txt"] = "changed while deleted on the other side\n";
  RunAndExpect(expected);
}

// A name that begins with a dot is an ordinary name here: such files and
// folders go across like any other.
TEST_F(TwoFolderRun, DotNamesAreSynchronisedLikeAnyOther) {
  Write(left_ + "/.profile", "dot file\n", std::chrono::hours(1));
  Write(left_ + "/.config/app/settings.ini", "[app]\n", std::chrono::hours(1));
  Write(left_ + "/visible/.keep", "", std::chrono::hours(1));
  MakeJob();
  RunAndExpect(Contents{{".profile", "dot file\n"},
                        {".config", kFolderEntry},
                        {".config/app", kFolderEntry},
                        {".config/app/settings.ini", "[app]\n"},
                        {"visible", kFolderEntry},
                        {"visible/.keep", ""}});
}

// Names the state cannot record, a control byte beside bytes that are not
// UTF-8, and what is no file or folder (a FIFO, a socket, a device) are left
// out, each named in a warning and counted in the summary; the run still
// ends and carries the rest.
TEST_F(TwoFolderRun, WhatCannotBeSynchronisedIsLeftOutAndNamedAndTheRunEnds) {
  Write(left_ + "/ctl_\x19.txt", "control\n", std::chrono::hours(1));
  Write(left_ + "/bad_\x81.txt", "not utf-8\n", std::chrono::hours(1));
  Write(left_ + "/deeper/plain.txt", "plain\n", std::chrono::hours(1));
  ASSERT_EQ(mkfifo((left_ + "/deeper/pipe").c_str(), 0600), 0);
  ASSERT_TRUE(BindSocketAt(right_ + "/socket"));
  std::vector<std::string> named = {left_ + "/ctl_\\x19.txt: ", left_ + "/bad_\\x81.txt: ",
                                    left_ + "/deeper/pipe: a FIFO", right_ + "/socket: a socket"};
  // Only a process allowed to make devices can show one.
  if (mknod((right_ + "/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    named.push_back(right_ + "/device: a device");
  MakeJob();
  for (int run = 1; run <= 2; ++run) {
    const Outcome outcome = Run();
    ASSERT_NE(outcome.code, kTimedOut);
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    EXPECT_EQ(ReadFile(right_ + "/deeper/plain.txt"), "plain\n") << outcome.output << outcome.log;
    for (const char* name : {"/ctl_\x19.txt", "/bad_\x81.txt", "/deeper/pipe"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(right_ + name))) << name;
    for (const char* name : {"/socket", "/device"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(left_ + name))) << name;
    EXPECT_TRUE(fs::is_regular_file(right_ + "/_QUELVAR/metadata.xml")) << outcome.log;
    // Each on a line of its own below the heading.
    EXPECT_NE(outcome.output.find("Left out of the synchronization:\n"), std::string::npos)
        << outcome.output;
    for (const std::string& entry : named)
      EXPECT_NE(outcome.output.find("\n" + entry), std::string::npos) << entry << "\n"
                                                                      << outcome.output;
    // Every run counts what it left out, each once.
    EXPECT_NE(outcome.output.find("Job \"Pair\": 0 deleted, 0 conflicts, 0 errors, " +
                                  std::to_string(named.size()) + " left out"),
              std::string::npos)
        << "run " << run << "\n"
        << outcome.output;
  }
}

// A folder whose state file cannot be read (a FIFO, a link to one) takes no
// part in the run: the run ends, says why and fails, the other side is left
// as it was and nothing is written to the unreadable side.
TEST_F(TwoFolderRun, AFolderWhoseStateCannotBeReadEndsTheRunAndFails) {
  const std::string state = right_ + "/" + kStateFolder + "/metadata.xml";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(state.c_str(), 0600), 0); }},
      {"a link to a FIFO",
       [&] {
         const std::string pipe = home_ / "pipe";
         ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
         fs::create_symlink(pipe, state);
       }},
  };
  const Contents expected = FirstRun();
  Write(left_ + "/new.txt", "new\n", std::chrono::minutes(30));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(state);
    c.make();
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("metadata.xml"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("fewer than two of its folders are available"), std::string::npos)
        << outcome.output;
    EXPECT_FALSE(fs::exists(right_ + "/new.txt")) << outcome.output;
    EXPECT_TRUE(fs::is_fifo(state)) << outcome.output;
  }
  fs::remove(state);
}

// A folder whose root cannot be listed takes no part in the run either: the
// run ends and fails, and nothing of the other side is taken for deleted.
TEST_F(TwoFolderRun, AFolderWhoseRootCannotBeListedEndsTheRunAndFails) {
  const Contents expected = FirstRun();
  if (!RunAsOrdinaryUser())
    GTEST_SKIP() << "no ordinary account to run as, and modes do not bind root";
  Write(left_ + "/new.txt", "new\n", std::chrono::minutes(30));
  // Passable, so its state file is read, but not readable.
  chmod(right_.c_str(), 0311);
  const Outcome outcome = Run();
  chmod(right_.c_str(), 0755);
  EXPECT_EQ(outcome.code, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("fewer than two of its folders are available"), std::string::npos)
      << outcome.output;
  EXPECT_FALSE(fs::exists(right_ + "/new.txt")) << outcome.output;
  Contents left = expected;
  left["new.txt"] = "new\n";
  EXPECT_EQ(ContentsOf(left_), left) << outcome.output;
  EXPECT_EQ(ContentsOf(right_), expected) << outcome.output;
}

// Of three folders, one whose state cannot be read stays out of the run:
// the other two become alike, and the run says it had an error.
TEST_F(TwoFolderRun, OfThreeFoldersOneWhoseStateCannotBeReadStaysOutAndTheRunFails) {
  const std::string third = home_ / "third";
  fs::create_directories(third);
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(2));
  ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kPairJob, left_, right_, third}),
            0);
  const Outcome first = Run();
  ASSERT_EQ(first.code, 0) << first.output;
  const std::string state = third + "/" + kStateFolder + "/metadata.xml";
  fs::remove(state);
  ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
  Write(left_ + "/new.txt", "new\n", std::chrono::minutes(30));
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.code, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("1 errors"), std::string::npos) << outcome.output;
  const Contents alike{{"notes.txt", "notes\n"}, {"new.txt", "new\n"}};
  EXPECT_EQ(ContentsOf(left_), alike) << outcome.output;
  EXPECT_EQ(ContentsOf(right_), alike) << outcome.output;
  EXPECT_EQ(ContentsOf(third), (Contents{{"notes.txt", "notes\n"}})) << outcome.output;
  EXPECT_TRUE(fs::is_fifo(state));
}

// A link in one folder where the other has a folder of the same name is no
// silent difference: the first run counts it as a conflict and names it, the
// folder, kept for what it holds, takes the name on both sides and the link
// is kept as a version; a folder later replaced by a link on one side goes
// across, the folder kept as a version.
TEST_F(TwoFolderRun, ALinkWhereTheOtherSideHasAFolderIsNamedAndLosesNothing) {
  const std::string elsewhere = home_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, left_ + "/x");
  Write(right_ + "/x/f.txt", "in the folder\n", std::chrono::hours(1));
  MakeJob();
  const Outcome first = Run();
  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("changed in more than one folder: /x"), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("0 deleted, 1 conflicts, 0 errors"), std::string::npos)
      << first.output;
  const Contents alike{{"x", kFolderEntry}, {"x/f.txt", "in the folder\n"}};
  EXPECT_EQ(ContentsOf(left_), alike);
  EXPECT_EQ(ContentsOf(right_), alike);
  bool linkKept = false;
  for (const auto& entry :
       fs::recursive_directory_iterator(left_ + "/" + kStateFolder + "/Versioning"))
    linkKept |= entry.is_symlink() && fs::read_symlink(entry.path()) == elsewhere;
  EXPECT_TRUE(linkKept) << "the link is kept as a version";

  fs::remove_all(right_ + "/x");
  fs::create_directory_symlink(elsewhere, right_ + "/x");
  const Outcome replaced = Run();
  EXPECT_EQ(replaced.code, 0) << replaced.output;
  EXPECT_TRUE(fs::is_symlink(left_ + "/x")) << replaced.output;
  EXPECT_EQ(fs::read_symlink(left_ + "/x"), elsewhere);
  EXPECT_EQ(AllVersionBytes(left_).count("in the folder\n"), 1u) << replaced.output;
}

// A job folder named through a link is the folder the link names; a link
// inside the folders stays a link.
TEST_F(TwoFolderRun, AJobFolderGivenAsALinkIsTheFolderItNames) {
  const std::string realRight = home_ / "real right";
  fs::create_directories(realRight);
  fs::remove(right_);
  fs::create_directory_symlink(realRight, right_);
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  fs::create_symlink("notes.txt", left_ + "/link to notes");
  MakeJob();
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.code, 0) << outcome.output;
  EXPECT_TRUE(fs::is_symlink(right_));
  EXPECT_EQ(ReadFile(realRight + "/notes.txt"), "notes\n") << outcome.output;
  EXPECT_TRUE(fs::is_symlink(realRight + "/link to notes")) << outcome.output;
  EXPECT_EQ(fs::read_symlink(realRight + "/link to notes"), "notes.txt");
}

// A folder inside the job's other folder would be copied into itself, one
// level deeper every run: the job is refused and says why.
TEST_F(TwoFolderRun, AJobWhoseFoldersOverlapIsRefused) {
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  fs::remove(right_);
  right_ = left_ + "/inner";
  fs::create_directories(right_);
  MakeJob();
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.code, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("its folder " + right_ + " is or lies inside its folder " + left_),
            std::string::npos)
      << outcome.output;
  EXPECT_EQ(ContentsOf(left_), (Contents{{"notes.txt", "notes\n"}, {"inner", kFolderEntry}}));
  EXPECT_TRUE(fs::is_empty(right_));
}

// Folders of one name nested in each other with the same times, as an
// unpacked archive leaves them, are real folders on a local drive, where a
// link is never entered: they go across with what they hold.
TEST_F(TwoFolderRun, FoldersRepeatingTheOnesAboveThemAreSynchronised) {
  Write(left_ + "/d/d/d/d/deep.txt", "deep\n", std::chrono::hours(1));
  const auto time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* folder : {"/d/d/d/d", "/d/d/d", "/d/d", "/d"})
    fs::last_write_time(left_ + folder, time);
  MakeJob();
  RunAndExpect(Contents{{"d", kFolderEntry},
                        {"d/d", kFolderEntry},
                        {"d/d/d", kFolderEntry},
                        {"d/d/d/d", kFolderEntry},
                        {"d/d/d/d/deep.txt", "deep\n"}});
}

// After a power cut a file the state calls synchronised must be on the disk:
// the file system that holds a folder is written out before its state file
// takes its name.
TEST_F(TwoFolderRun, EachFolderIsWrittenOutBeforeItsStateIsSaved) {
  const std::string calls = home_ / "calls";
  std::string output;
  if (!qv::test::HasProgram("strace") ||
      qv::test::RunProgramWithInput({"strace", "-qq", "-o", calls, "true"}, "", output) != 0)
    GTEST_SKIP() << "no strace(1) that may follow a process here";
  const auto leakCheck = LeakCheckLeftOutUnderTrace();
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  MakeJob();
  // -y names each descriptor's file, so a sync shows the folder it was given.
  ASSERT_EQ(qv::test::RunProgramWithInput(
                {"strace", "-f", "-qq", "-y", "-e", "trace=syncfs,rename,renameat,renameat2", "-o",
                 calls, QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kPairJob},
                "", output),
            0)
      << output;
  std::vector<std::string> lines;
  std::istringstream trace(ReadFile(calls));
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  // The first call's line that names `part`, or the count of lines.
  const auto lineOf = [&](const std::string& part) {
    return std::find_if(
               lines.begin(), lines.end(),
               [&](const std::string& line) { return line.find(part) != std::string::npos; }) -
           lines.begin();
  };
  const auto copied = lineOf("\"" + right_ + "/notes.txt\")");
  for (const std::string& folder : {left_, right_}) {
    // strace -y shows a sync as "syncfs(N</the/folder>) = 0".
    const auto folderSynced = lineOf("<" + folder + ">) = 0");
    const auto saved = lineOf("\"" + folder + "/" + kStateFolder + "/metadata.xml\")");
    EXPECT_LT(folderSynced, saved) << folder << "\n" << ReadFile(calls);
    EXPECT_LT(copied, folderSynced) << folder << "\n" << ReadFile(calls);
  }
  EXPECT_EQ(ReadFile(right_ + "/notes.txt"), "notes\n");
}

// A second command line for the job while it runs is not lost: the running
// instance runs the job once more when the run ends, and that run carries
// what changed meanwhile.
TEST_F(TwoFolderRun, ARunAskedForWhileTheJobRunsRunsOnceMoreAfterIt) {
  std::string output;
  if (!qv::test::HasProgram("strace") ||
      qv::test::RunProgramWithInput({"strace", "-qq", "-o", "/dev/null", "true"}, "", output) != 0)
    GTEST_SKIP() << "no strace(1) that may follow a process here";
  const auto leakCheck = LeakCheckLeftOutUnderTrace();
  Write(left_ + "/first.txt", "first\n", std::chrono::hours(1));
  MakeJob();
  // The first run's two write-outs before its state saves wait three seconds
  // each: the run holds its folders long enough for the second line. The run
  // after it, on the same thread, goes at full speed.
  std::string firstOutput;
  auto first = std::async(std::launch::async, [&] {
    return qv::test::RunProgramWithInput(
        {"timeout", "-k", "10", kRunSeconds, "strace", "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=syncfs:delay_enter=3000000:when=1..2", QUELVAR_STAGE_DIR "/bin/quelvar", "-e",
         "-m", "-l", "-s", kPairJob},
        "", firstOutput);
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(right_ + "/first.txt") && std::chrono::steady_clock::now() < limit &&
         first.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
  }
  ASSERT_TRUE(fs::exists(right_ + "/first.txt")) << firstOutput;
  Write(left_ + "/second.txt", "second\n", std::chrono::minutes(30));
  const Outcome second = Run();
  EXPECT_EQ(second.code, 0) << second.output;
  ASSERT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "the first run ended before the second line came: " << firstOutput;
  EXPECT_EQ(second.output.find("synchronization started"), std::string::npos) << second.output;
  EXPECT_EQ(first.get(), 0) << firstOutput;
  EXPECT_NE(firstOutput.find("is running already; it runs once more"), std::string::npos)
      << firstOutput;
  EXPECT_EQ(ContentsOf(right_), (Contents{{"first.txt", "first\n"}, {"second.txt", "second\n"}}))
      << firstOutput;
}

// Copies flushed together still each reach the disk before they take their
// final name: every rename of a copy's temporary follows a finished flush of
// that temporary, whichever thread flushed it.
// A copy's temporary counts as flushed once its own fdatasync answered, or
// once a syncfs of its file system begun after the copy's last write of its
// content answered and the temporary's own wait for its write-out answered
// after it.
TEST_F(TwoFolderRun, EveryCopyIsFlushedBeforeItTakesItsName) {
  const std::string calls = home_ / "calls";
  std::string output;
  if (!qv::test::HasProgram("strace") ||
      qv::test::RunProgramWithInput({"strace", "-qq", "-o", calls, "true"}, "", output) != 0)
    GTEST_SKIP() << "no strace(1) that may follow a process here";
  const auto leakCheck = LeakCheckLeftOutUnderTrace();
  constexpr int kFiles = 24;
  for (int i = 0; i < kFiles; ++i)
    Write(left_ + "/f" + std::to_string(i), std::string(1000 + i, 'a' + i % 26),
          std::chrono::hours(1));
  MakeJob();
  ASSERT_EQ(qv::test::RunProgramWithInput(
                {"timeout", "-k", "10", kRunSeconds, "strace", "-f", "-qq", "-y", "-e",
                 "trace=fdatasync,syncfs,sync_file_range,rename,renameat,renameat2,"
                 "copy_file_range,write,pwrite64",
                 "-o", calls,
                 QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kPairJob},
                "", output),
            0)
      << output;
  std::set<std::string> flushed;
  std::set<std::string> written;   // content written, no syncfs begun since
  std::set<std::string> covered;   // written before a syncfs that answered 0
  std::map<std::string, std::pair<std::string, std::set<std::string>>> unfinished;  // by thread
  std::map<std::string, std::pair<std::string, std::string>> unfinishedRenames;  // by thread
  int renamedCopies = 0;
  std::istringstream trace(ReadFile(calls));
  for (std::string line; std::getline(trace, line);) {
    const std::string thread = line.substr(0, line.find(' '));
    const auto between = [&](const std::string& open, const std::string& close) {
      const size_t start = line.find(open);
      if (start == std::string::npos) return std::string();
      const size_t end = line.find(close, start + open.size());
      return end == std::string::npos ? std::string()
                                      : "/" + line.substr(start + open.size(),
                                                          end - start - open.size());
    };
    // strace pads a resumed call's answer: ")          = 0".
    const bool resumed = line.find(" resumed>") != std::string::npos;
    const bool answeredZero = line.find(" = 0") != std::string::npos;
    const bool begun = line.find("<unfinished") != std::string::npos;
    const bool failed = line.find(" = -1") != std::string::npos;
    const auto done = [&](const std::string& call, const std::string& file,
                          const std::set<std::string>& before) {
      if (call == "fdatasync") flushed.insert(file);
      if (call == "syncfs") covered.insert(before.begin(), before.end());
      if (call == "wait" && covered.count(file)) flushed.insert(file);
      // Every file the write names: its source too, which is never renamed.
      if (call == "write") written.insert(before.begin(), before.end());
    };
    const auto renamed = [&](const std::string& from, const std::string& to) {
      if (to.rfind(right_ + "/f", 0) != 0) return;
      ++renamedCopies;
      EXPECT_TRUE(flushed.count(from) || flushed.count(fs::weakly_canonical(from).string()))
          << from << " -> " << to << "\n"
          << ReadFile(calls);
    };
    const bool isRename =
        line.find("rename(") != std::string::npos || line.find("renameat") != std::string::npos;
    if (resumed && isRename) {
      // Another thread's call came between the rename's start and its answer.
      const auto begunRename = unfinishedRenames.find(thread);
      if (begunRename == unfinishedRenames.end()) continue;
      const auto [from, to] = begunRename->second;
      unfinishedRenames.erase(begunRename);
      if (answeredZero) renamed(from, to);
      continue;
    }
    if (resumed) {
      const auto [call, before] = unfinished[thread];
      if (call == "write" ? !failed : answeredZero)
        done(call, before.empty() ? std::string() : *before.begin(), before);
      continue;
    }
    std::string call;
    if (line.find("fdatasync(") != std::string::npos) call = "fdatasync";
    if (line.find("syncfs(") != std::string::npos) call = "syncfs";
    if (line.find("sync_file_range(") != std::string::npos) call = "wait";
    if (line.find("copy_file_range(") != std::string::npos ||
        line.find("write(") != std::string::npos || line.find("pwrite64(") != std::string::npos)
      call = "write";
    if (!call.empty()) {
      const std::string file = between("</", ">");
      std::set<std::string> before = {file};
      if (call == "write") {
        for (size_t at = line.find("</"); at != std::string::npos; at = line.find("</", at + 2))
          before.insert("/" + line.substr(at + 2, line.find('>', at) - at - 2));
      }
      // A syncfs covers what was written before it began.
      if (call == "syncfs") before = std::exchange(written, {});
      if (begun)
        unfinished[thread] = {call, before};
      else if (call == "write" ? !failed : answeredZero)
        done(call, file, before);
    } else if (isRename && (begun || line.find(") = 0") != std::string::npos)) {
      // The first two quoted texts are the paths, whichever call renamed; a
      // name relative to a folder handle is joined to the folder strace shows
      // beside the handle ("5</…/_QUELVAR/temp>, \"1A2B.tmp\"").
      const auto pathAt = [&](size_t start, size_t end) {
        const std::string name = line.substr(start, end - start);
        const size_t close = line.rfind('>', start);
        const size_t open = close == std::string::npos ? close : line.rfind("</", close);
        if (name.starts_with('/') || open == std::string::npos) return name;
        return line.substr(open + 1, close - open - 1) + "/" + name;
      };
      const size_t fromStart = line.find('"') + 1, fromEnd = line.find('"', fromStart);
      const size_t toStart = line.find('"', fromEnd + 1) + 1, toEnd = line.find('"', toStart);
      std::pair<std::string, std::string> paths{pathAt(fromStart, fromEnd), pathAt(toStart, toEnd)};
      if (begun)
        unfinishedRenames[thread] = std::move(paths);
      else
        renamed(paths.first, paths.second);
    }
  }
  EXPECT_EQ(renamedCopies, kFiles) << ReadFile(calls);
  EXPECT_EQ(ReadFile(right_ + "/f3"), std::string(1003, 'd'));
}

// A folder gone since the last run is not read as emptied: the run stops
// without touching the other side, and says it failed.
TEST_F(TwoFolderRun, ARunWhoseOtherFolderIsGoneChangesNothingAndFails) {
  const Contents expected = FirstRun();
  fs::remove_all(right_);
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.code, 1) << outcome.output << outcome.log;
  EXPECT_EQ(ContentsOf(left_), expected) << outcome.log;
  EXPECT_FALSE(fs::exists(right_));
  // Without a terminal, as from a system task, the reason is printed all the same.
  EXPECT_NE(outcome.output.find("fewer than two of its folders are available"), std::string::npos)
      << outcome.output;
}

// A run from a script or a system task prints what it did.
TEST_F(TwoFolderRun, WithoutATerminalTheRunPrintsItsSummary) {
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  MakeJob();
  const Outcome outcome = RunAndExpect(Contents{{"notes.txt", "notes\n"}});
  for (const char* line : {"Job \"Pair\": synchronization finished", " files processed, ",
                           "Job \"Pair\": 0 deleted, 0 conflicts, 0 errors"})
    EXPECT_NE(outcome.output.find(line), std::string::npos) << line << "\n" << outcome.output;
}

// A profile that cannot be read is named, with the reason, in a sentence.
TEST_F(TwoFolderRun, AnUnreadableProfileIsReportedInASentence) {
  MakeJob();
  const std::string profile = home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
  WriteFile(profile, "<not a profile");
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.code, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("The profile " + profile + " cannot be read: "), std::string::npos)
      << outcome.output;
  for (const char* key : {"E_WRONG_FILE_FO", "EATTR_", "C_CPath"})
    EXPECT_EQ(outcome.output.find(key), std::string::npos) << key << "\n" << outcome.output;
}

// Two empty folders are alike: the run succeeds and records that state.
TEST_F(TwoFolderRun, TwoEmptyFoldersRunAndSucceed) {
  MakeJob();
  const Outcome outcome = RunAndExpect(Contents{});
  for (const std::string& folder : {left_, right_})
    EXPECT_TRUE(fs::is_regular_file(folder + "/_QUELVAR/metadata.xml")) << folder << outcome.log;
}

TEST_F(TwoFolderRun, ARunWithErrorsOrAnUnknownJobEndsWithAFailureCode) {
  Write(left_ + "/big.bin", std::string(300000, 'b'), std::chrono::hours(1));
  MakeJob();
  // Files over 100 KiB cannot be written, and the signal that would end the
  // writer is ignored: the copy fails with an error of its own.
  Outcome failed;
  failed.code = qv::test::RunProgramWithInput(
      {"sh", "-c", "ulimit -f 200; trap '' XFSZ; exec \"$0\" \"$@\"",
       QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kPairJob},
      "", failed.output);
  EXPECT_EQ(failed.code, 1) << failed.output << ReadFile(LogPath());
  EXPECT_FALSE(fs::exists(right_ + "/big.bin"));

  const Outcome unknown = Run("No such job");
  EXPECT_EQ(unknown.code, 1) << unknown.output << unknown.log;
  EXPECT_NE(unknown.log.find("No such job"), std::string::npos) << unknown.log;
  // The file can be written now: the same job succeeds.
  RunAndExpect(Contents{{"big.bin", std::string(300000, 'b')}});
}

// Runs a few seconds apart share their minute: no version of an earlier run
// is overwritten, and none is skipped because an earlier run left a file
// where a later version needs a folder.
TEST_F(TwoFolderRun, RunsInOneMinuteKeepEveryOldContent) {
  Contents expected = FirstRun();
  int age = 50;
  for (const char* bytes : {"second notes\n", "third notes, longer\n", "fourth notes\n"}) {
    Write(left_ + "/notes.txt", bytes, std::chrono::minutes(age -= 5));
    expected["notes.txt"] = bytes;
    RunAndExpect(expected);
  }
  // "x" is kept as a file; then "x/sub/f.txt" is made and replaced.
  Write(left_ + "/x", "x as a file\n", std::chrono::minutes(age -= 5));
  expected["x"] = "x as a file\n";
  RunAndExpect(expected);
  fs::remove(left_ + "/x");
  expected.erase("x");
  RunAndExpect(expected);
  Write(left_ + "/x/sub/f.txt", "f first\n", std::chrono::minutes(age -= 5));
  expected["x"] = expected["x/sub"] = kFolderEntry;
  expected["x/sub/f.txt"] = "f first\n";
  RunAndExpect(expected);
  Write(left_ + "/x/sub/f.txt", "f second, longer\n", std::chrono::minutes(age -= 5));
  expected["x/sub/f.txt"] = "f second, longer\n";
  RunAndExpect(expected);
  EXPECT_EQ(AllVersionBytes(right_),
            (std::multiset<std::string>{"first notes\n", "second notes\n", "third notes, longer\n",
                                        "x as a file\n", "f first\n"}));
}

// Where no version can be kept, nothing is replaced or deleted: the run goes
// on with its other items, names what failed and ends with a failure code.
class VersionNotKept : public TwoFolderRun {
 protected:
  void ExpectNothingLost(const std::function<void(const std::string&)>& block,
                         const std::function<void(const std::string&)>& unblock,
                         bool asOrdinaryUser = false) {
    Contents expected = FirstRun();
    if (asOrdinaryUser && !RunAsOrdinaryUser())
      GTEST_SKIP() << "no ordinary account to run as, and modes do not bind root";
    const std::string versioning = right_ + "/" + kStateFolder + "/Versioning";
    block(versioning);
    Write(left_ + "/notes.txt", "notes changed\n", std::chrono::minutes(30));
    fs::remove(left_ + "/photos/deep/readme.txt");
    Write(left_ + "/photos/new.txt", "new\n", std::chrono::minutes(30));
    const Outcome blocked = Run();
    EXPECT_EQ(blocked.code, 1) << blocked.output << blocked.log;
    EXPECT_EQ(ReadFile(right_ + "/notes.txt"), "first notes\n");
    EXPECT_EQ(ReadFile(right_ + "/photos/deep/readme.txt"), "read me\n");
    EXPECT_EQ(ReadFile(right_ + "/photos/new.txt"), "new\n") << "the other items go on";
    EXPECT_NE(blocked.log.find("The old version of " + right_ + "/photos/deep/readme.txt ("),
              std::string::npos)
        << blocked.log;
    EXPECT_NE(blocked.log.find("could not be kept, so the item was left as it was"),
              std::string::npos)
        << blocked.log;
    EXPECT_NE(blocked.log.find("0 deleted, 0 conflicts, 2 errors"), std::string::npos)
        << blocked.log;

    unblock(versioning);
    expected["notes.txt"] = "notes changed\n";
    expected.erase("photos/deep/readme.txt");
    expected["photos/new.txt"] = "new\n";
    RunAndExpect(expected);
    EXPECT_EQ(AllVersionBytes(right_), (std::multiset<std::string>{"first notes\n", "read me\n"}));
  }
};

TEST_F(VersionNotKept, WhenTheVersioningFolderIsAFile) {
  ExpectNothingLost(
      [](const std::string& versioning) {
        fs::create_directories(fs::path(versioning).parent_path());
        WriteFile(versioning, "in the way");
      },
      [](const std::string& versioning) { fs::remove(versioning); });
}

TEST_F(VersionNotKept, WhenTheVersioningFolderCannotBeWritten) {
  ExpectNothingLost(
      [](const std::string& versioning) {
        fs::create_directories(versioning);
        chmod(versioning.c_str(), 0555);
      },
      [](const std::string& versioning) { chmod(versioning.c_str(), 0777); }, true);
}

// A state file that holds no state is moved out of the way; the run goes on
// as the folder's first, so an item missing there comes back rather than
// being deleted on the other side, and the next run is an ordinary one.
TEST_F(TwoFolderRun, ADamagedStateFileIsMovedAsideAndTheRunGoesOn) {
  Contents expected = FirstRun();
  const std::string state = right_ + "/" + kStateFolder + "/metadata.xml";
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string keptAs;
    std::string kept;  // the file kept aside, relative to it
  } cases[] = {
      {"empty", [&] { WriteFile(state, ""); }, state + ".damaged", ""},
      {"garbled", [&] { WriteFile(state, "<not a state"); }, state + ".damaged-2", "<not a state"},
      {"a folder",
       [&] {
         fs::remove(state);
         fs::create_directories(state);
         WriteFile(state + "/inside", "inside");
       },
       state + ".damaged-3/inside", "inside"},
  };
  int age = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    fs::remove(right_ + "/notes.txt");
    const std::string added = std::string("new ") + c.what + ".txt";
    Write(left_ + "/" + added, "added\n", std::chrono::minutes(age -= 5));
    expected[added] = "added\n";
    const Outcome damaged = RunAndExpect(expected);
    EXPECT_EQ(ReadFile(c.keptAs), c.kept);
    EXPECT_TRUE(fs::is_regular_file(state));
    EXPECT_NE(damaged.log.find(".damaged"), std::string::npos) << damaged.log;
    const Outcome next = RunAndExpect(expected);
    EXPECT_EQ(next.log.find("Copied"), std::string::npos) << next.log;
    EXPECT_EQ(next.log.find(".damaged"), std::string::npos) << next.log;
  }
}

// One item that cannot be copied fails alone: the others are copied, their
// state is saved (a deletion made meanwhile is not undone), the failed item
// keeps its old state and goes across once it can.
TEST_F(TwoFolderRun, OneFailingItemFailsAloneAndTheOthersAreSaved) {
  Contents expected;
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "small " + std::to_string(i) + ".txt";
    Write(left_ + "/" + name, name, std::chrono::hours(2));
    expected[name] = name;
  }
  Write(left_ + "/grows.txt", "small for now\n", std::chrono::hours(2));
  expected["grows.txt"] = "small for now\n";
  MakeJob();
  RunAndExpect(expected);

  Write(left_ + "/big.bin", std::string(300000, 'b'), std::chrono::minutes(50));
  Write(left_ + "/grows.txt", std::string(300000, 'g'), std::chrono::minutes(50));
  Write(left_ + "/small 9.txt", "small 9", std::chrono::minutes(50));
  const Outcome failed = RunWithSmallFileLimit();
  EXPECT_EQ(failed.code, 1) << failed.output << failed.log;
  EXPECT_EQ(ReadFile(right_ + "/small 9.txt"), "small 9") << failed.log;
  EXPECT_EQ(ReadFile(right_ + "/grows.txt"), "small for now\n");
  EXPECT_FALSE(fs::exists(right_ + "/big.bin"));
  EXPECT_NE(failed.log.find("0 deleted, 0 conflicts, 2 errors"), std::string::npos) << failed.log;

  // While the two still fail, a deletion on the right goes across and stays.
  fs::remove(right_ + "/small 1.txt");
  const Outcome again = RunWithSmallFileLimit();
  EXPECT_EQ(again.code, 1) << again.output << again.log;
  EXPECT_FALSE(fs::exists(left_ + "/small 1.txt")) << again.log;

  expected.erase("small 1.txt");
  expected["small 9.txt"] = "small 9";
  expected["big.bin"] = std::string(300000, 'b');
  expected["grows.txt"] = std::string(300000, 'g');
  RunAndExpect(expected);
}

// An unreadable folder on one side and a folder the run may not write on
// the other fail alone: the other changes go across, nothing below the
// unreadable folder is taken for deleted, and once both can be reached again
// the next run brings the folders alike.
TEST_F(TwoFolderRun, AnUnreadableFolderAndAnUnwritableOneFailAlone) {
  Contents expected;
  for (const char* name : {"d/f1.txt", "d/f2.txt", "g1.txt", "g2.txt", "t/old.txt"}) {
    Write(left_ + "/" + name, name, std::chrono::hours(2));
    expected[name] = name;
  }
  expected["d"] = expected["t"] = kFolderEntry;
  MakeJob();
  RunAndExpect(expected);
  if (!RunAsOrdinaryUser())
    GTEST_SKIP() << "no ordinary account to run as, and modes do not bind root";

  chmod((left_ + "/d").c_str(), 0);
  Write(left_ + "/t/new.txt", "new in t\n", std::chrono::minutes(30));
  chmod((right_ + "/t").c_str(), 0555);
  Write(left_ + "/g1.txt", "g1 changed\n", std::chrono::minutes(30));
  fs::remove(right_ + "/g2.txt");
  Write(right_ + "/d/f1.txt", "f1 changed on the right\n", std::chrono::minutes(30));
  const Outcome failed = Run();
  chmod((left_ + "/d").c_str(), 0755);
  chmod((right_ + "/t").c_str(), 0755);
  EXPECT_EQ(failed.code, 1) << failed.output << failed.log;
  EXPECT_EQ(ReadFile(right_ + "/g1.txt"), "g1 changed\n") << failed.log;
  EXPECT_FALSE(fs::exists(left_ + "/g2.txt")) << failed.log;
  EXPECT_FALSE(fs::exists(right_ + "/t/new.txt"));
  EXPECT_EQ(ReadFile(right_ + "/d/f2.txt"), "d/f2.txt") << "nothing taken for deleted";
  EXPECT_NE(failed.log.find(" errors"), std::string::npos) << failed.log;
  EXPECT_EQ(failed.log.find(" 0 errors"), std::string::npos) << failed.log;

  expected["g1.txt"] = "g1 changed\n";
  expected.erase("g2.txt");
  expected["t/new.txt"] = "new in t\n";
  expected["d/f1.txt"] = "f1 changed on the right\n";
  RunAndExpect(expected);
}

// A file that grows while it is copied fails alone, with a text that says
// so: the other side keeps its old content whole under the name, no copy is
// left behind, the other changes go across, and the next run, once the file
// is still, copies it.
TEST_F(TwoFolderRun, AFileGrowingWhileItIsCopiedFailsAloneAndTheNextRunCopiesIt) {
  Write(left_ + "/grows.log", "first line\n", std::chrono::hours(2));
  MakeJob();
  RunAndExpect(Contents{{"grows.log", "first line\n"}});

  // Large enough that the writer below lands inside every copy.
  Write(left_ + "/grows.log", std::string(64 << 20, 'g'), std::chrono::minutes(50));
  Write(left_ + "/new.txt", "new\n", std::chrono::minutes(50));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const int file = open((left_ + "/grows.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    while (file >= 0 && !done && write(file, "+", 1) == 1) {
    }
    if (file >= 0) close(file);
  });
  const Outcome failed = Run();
  done = true;
  writer.join();
  EXPECT_EQ(failed.code, 1) << failed.output;
  EXPECT_NE(failed.output.find(left_ + "/grows.log changed while it was copied"),
            std::string::npos)
      << failed.output;
  EXPECT_NE(failed.log.find("0 deleted, 0 conflicts, 1 errors"), std::string::npos) << failed.log;
  EXPECT_EQ(ContentsOf(right_), (Contents{{"grows.log", "first line\n"}, {"new.txt", "new\n"}}));
  EXPECT_FALSE(fs::exists(right_ + "/" + kStateFolder + "/temp")) << "a copy was left behind";

  const std::string grown = ReadFile(left_ + "/grows.log");
  ASSERT_GT(grown.size(), size_t{64} << 20);
  RunAndExpect(Contents{{"grows.log", grown}, {"new.txt", "new\n"}});
}

// The words after "-s" are names, whatever they begin with: a job named like
// an option or a command word runs, alone, and the launcher prints no usage.
TEST_F(TwoFolderRun, AJobNamedLikeAnOptionOrAWordRunsAloneByThatName) {
  Write(left_ + "/bystander.txt", "stays\n", std::chrono::hours(2));
  MakeJob();
  const std::vector<std::string> names{"--help", "-e", "-dash job", "m"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string left = home_ / ("named" + std::to_string(i) + "/left");
    const std::string right = home_ / ("named" + std::to_string(i) + "/right");
    fs::create_directories(right);
    Write(left + "/file.txt", names[i], std::chrono::hours(2));
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, names[i], left, right}), 0) << names[i];
    const Outcome run = Run(names[i]);
    EXPECT_EQ(run.code, 0) << names[i] << ": " << run.output << run.log;
    EXPECT_EQ(run.output.find("Usage:"), std::string::npos) << names[i] << ": " << run.output;
    EXPECT_EQ(ContentsOf(right), (Contents{{"file.txt", names[i]}})) << names[i];
  }
  // No name was taken for a word that runs every job.
  EXPECT_EQ(ContentsOf(right_), Contents{});
}

}  // namespace
