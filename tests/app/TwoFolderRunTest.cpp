// Two local folders kept alike from the command line, the way a system task
// runs a job: the job is made through the program's own objects, then the
// launcher runs it as a process of its own with "-e -m -l -s <job>", run
// after run. After each run both folders hold, byte for byte, what the run
// should leave; the exit code says whether the run succeeded; the state and
// the trace log are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;  // relative path -> bytes
using qv::test::ReadFile;
using qv::test::WriteFile;

constexpr char kJob[] = "Pair";
constexpr char kStateFolder[] = "_QUELVAR";
constexpr char kRunLimit[] = "120";  // seconds, for timeout(1)
constexpr int kTimedOut = 124;       // timeout(1)'s status when it ended the run

// Every file below the folder, the state folder left out.
Contents ContentsOf(const std::string& folder) {
  Contents contents;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string relative = fs::relative(it->path(), folder).string();
    if (relative == kStateFolder) {
      it.disable_recursion_pending();
      continue;
    }
    contents[relative] = it->is_directory() ? "<folder>" : ReadFile(it->path().string());
  }
  return contents;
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
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kJob, left_, right_}), 0);
    ASSERT_TRUE(
        fs::is_regular_file(home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml"));
  }

  // A run that does not end within the limit is killed and fails the test.
  Outcome Run(const std::string& job = kJob) {
    const std::string before = ReadFile(LogPath());
    Outcome outcome;
    outcome.code = qv::test::RunProgramWithInput(
        {"timeout", "-k", "10", kRunLimit, QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s",
         job},
        "", outcome.output);
    EXPECT_NE(outcome.code, kTimedOut) << "the run did not end within " << kRunLimit << " s";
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
                            {"photos", "<folder>"},
                            {"photos/holiday.jpg", std::string(300000, '\x7f')},
                            {"photos/deep", "<folder>"},
                            {"photos/deep/readme.txt", "read me\n"}};
    MakeJob();
    RunAndExpect(expected);
    return expected;
  }

  std::string LogPath() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"; }

  ScratchInstanceHome home_;
  std::string left_ = home_ / "left";
  std::string right_ = home_ / "right";
};

TEST_F(TwoFolderRun, TheFirstRunCopiesEverythingAndWritesStateAndTraceLog) {
  FirstRun();
  for (const std::string& folder : {left_, right_})
    EXPECT_TRUE(fs::is_regular_file(folder + "/_QUELVAR/metadata.xml")) << folder;
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Job \"Pair\": synchronisation finished"), std::string::npos) << log;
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
  const std::string command = std::string(QUELVAR_STAGE_DIR) + "/bin/quelvar -e -m -l -s " + kJob;
  std::string output;
  EXPECT_EQ(qv::test::RunProgramWithInput({"script", "-qec", command, "/dev/null"}, "", output), 0)
      << output;
  for (const char* line : {"Job \"Pair\": analysis started", "Job \"Pair\": 100% done, ",
                           " bytes/s, 0 s left", " files processed, ", "synchronisation finished"})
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
                        {".config", "<folder>"},
                        {".config/app", "<folder>"},
                        {".config/app/settings.ini", "[app]\n"},
                        {"visible", "<folder>"},
                        {"visible/.keep", ""}});
}

// Names the state cannot record, a control byte beside bytes that are not
// UTF-8, and what is no file or folder are left out, each named in a
// warning; the run still ends and carries the rest.
TEST_F(TwoFolderRun, WhatCannotBeSynchronisedIsLeftOutAndNamedAndTheRunEnds) {
  Write(left_ + "/ctl_\x19.txt", "control\n", std::chrono::hours(1));
  Write(left_ + "/bad_\x81.txt", "not utf-8\n", std::chrono::hours(1));
  Write(left_ + "/deeper/plain.txt", "plain\n", std::chrono::hours(1));
  ASSERT_EQ(mkfifo((left_ + "/deeper/pipe").c_str(), 0600), 0);
  MakeJob();
  const Outcome outcome = Run();
  ASSERT_NE(outcome.code, kTimedOut);
  EXPECT_EQ(ReadFile(right_ + "/deeper/plain.txt"), "plain\n") << outcome.output << outcome.log;
  for (const char* name : {"/ctl_\x19.txt", "/bad_\x81.txt", "/deeper/pipe"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(right_ + name))) << name;
  EXPECT_TRUE(fs::is_regular_file(right_ + "/_QUELVAR/metadata.xml")) << outcome.log;
  for (const std::string& named :
       {left_ + "/ctl_\\x19.txt: ", left_ + "/bad_\\x81.txt: ", left_ + "/deeper/pipe: a FIFO"})
    EXPECT_NE(outcome.output.find(named), std::string::npos) << named << "\n" << outcome.output;
  EXPECT_NE(outcome.output.find("Left out of the synchronisation: "), std::string::npos)
      << outcome.output;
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
  EXPECT_EQ(ContentsOf(left_), (Contents{{"notes.txt", "notes\n"}, {"inner", "<folder>"}}));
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
  RunAndExpect(Contents{{"d", "<folder>"},
                        {"d/d", "<folder>"},
                        {"d/d/d", "<folder>"},
                        {"d/d/d/d", "<folder>"},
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
  Write(left_ + "/notes.txt", "notes\n", std::chrono::hours(1));
  MakeJob();
  // -y names each descriptor's file, so a sync shows the folder it was given.
  ASSERT_EQ(qv::test::RunProgramWithInput(
                {"strace", "-f", "-qq", "-y", "-e", "trace=syncfs,rename,renameat,renameat2", "-o",
                 calls, QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kJob},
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
  Write(left_ + "/first.txt", "first\n", std::chrono::hours(1));
  MakeJob();
  // Each write-out before a state save waits three seconds: the run holds its
  // folders long enough for the second line.
  std::string firstOutput;
  auto first = std::async(std::launch::async, [&] {
    return qv::test::RunProgramWithInput(
        {"timeout", "-k", "10", kRunLimit, "strace", "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=syncfs:delay_enter=3000000", QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l",
         "-s", kJob},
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
  EXPECT_EQ(second.output.find("synchronisation started"), std::string::npos) << second.output;
  EXPECT_EQ(first.get(), 0) << firstOutput;
  EXPECT_NE(firstOutput.find("is running already; it runs once more"), std::string::npos)
      << firstOutput;
  EXPECT_EQ(ContentsOf(right_), (Contents{{"first.txt", "first\n"}, {"second.txt", "second\n"}}))
      << firstOutput;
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
  for (const char* line : {"Job \"Pair\": synchronisation finished", " files processed, ",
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
       QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", kJob},
      "", failed.output);
  EXPECT_EQ(failed.code, 1) << failed.output << ReadFile(LogPath());
  EXPECT_FALSE(fs::exists(right_ + "/big.bin"));

  const Outcome unknown = Run("No such job");
  EXPECT_EQ(unknown.code, 1) << unknown.output << unknown.log;
  EXPECT_NE(unknown.log.find("No such job"), std::string::npos) << unknown.log;
  // The file can be written now: the same job succeeds.
  RunAndExpect(Contents{{"big.bin", std::string(300000, 'b')}});
}

}  // namespace
