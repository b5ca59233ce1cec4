// The launcher run as the system task runs it, over two scratch folders, and
// killed with SIGKILL in the middle of copying or of writing the state, or
// given a full disk or a damaged state file: every user file is whole, either
// as it was or as the finished run leaves it; nothing is lost on either side;
// the next run completes and leaves both folders alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/job/AssociationThreadCriterion.h"
#include "engine/metadata/Metadata.h"
#include "platform/DurableBatch.h"
#include "tests/app/LauncherProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/SmallDisk.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

// The user's files of a folder, by path below it, without the program's own folder.
using Contents = std::map<std::string, std::string>;

Contents UserFiles(const fs::path& root) {
  Contents files;
  for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
       ++at) {
    if (at->path().filename() == "_QUELVAR") {
      at.disable_recursion_pending();
      continue;
    }
    if (!at->is_directory()) files[fs::relative(at->path(), root).string()] = ReadFile(at->path());
  }
  return files;
}

size_t FileCount(const fs::path& root) {
  size_t count = 0;
  std::error_code changing;
  for (auto at = fs::recursive_directory_iterator(root, changing);
       at != fs::recursive_directory_iterator(); at.increment(changing)) {
    if (changing) break;
    if (at->path().filename() == "_QUELVAR")
      at.disable_recursion_pending();
    else
      count += at->is_regular_file();
  }
  return count;
}

std::string Bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A large file quickly: one random block over and over.
std::string LargeBytes(size_t size, uint32_t seed) {
  const std::string block = Bytes(1 << 20, seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes += block.substr(0, std::min(block.size(), size - bytes.size()));
  return bytes;
}

// Files written before a run look an hour old, so that a change made right
// after a run is newer than the state the run wrote.
void Age(const fs::path& root) {
  const auto old = fs::file_time_type::clock::now() - 1h;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), old);
}

void Put(const fs::path& root, const Contents& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((root / name).parent_path());
    WriteFile(root / name, bytes);
  }
}

// Every file the folder holds now is one the run started with or one the
// finished run leaves, with that content, and no file of both is missing.
void ExpectOldOrNew(const fs::path& root, const Contents& before, const Contents& after) {
  const Contents now = UserFiles(root);
  for (const auto& [name, bytes] : now) {
    const auto old = before.find(name);
    const auto done = after.find(name);
    EXPECT_TRUE((old != before.end() && old->second == bytes) ||
                (done != after.end() && done->second == bytes))
        << root / name << " is neither the old nor the new file (" << bytes.size() << " bytes)";
  }
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(now.count(name) || !after.count(name)) << root / name << " is lost";
}

class CrashSafetyTest : public ::testing::Test {
 protected:
  CrashSafetyTest() {
    fs::create_directories(left);
    fs::create_directories(right);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    home.Set("XDG_RUNTIME_DIR", runtime);
    home.Set("DISPLAY", std::nullopt);
    home.Set("WAYLAND_DISPLAY", std::nullopt);
  }

  // The job "Demo" over the two folders, made through the program's own objects.
  void MakeJob() { ASSERT_EQ(RunProgram({QUELVAR_NEW_JOB, "Demo", left, right}), 0); }

  // Starts the launcher with the words of the system task, which keep the
  // messages off the terminal, or with `-e -l`, which shows them; its output
  // goes to the log.
  pid_t Start(const std::function<void()>& inChild = {}, bool showMessages = false) {
    return StartLauncher("Demo", logPath, inChild, showMessages);
  }

  // The exit status of a run; -1 when it did not end by itself within two minutes.
  static int Wait(pid_t pid) { return WaitForLauncher(pid, 120s).value_or(-1); }

  int Run() { return Wait(Start()); }

  // Kills the run with SIGKILL the moment `due` holds; false when the run
  // ended before.
  static bool KillWhen(pid_t pid, const std::function<bool()>& due) {
    return KillLauncherWhen(pid, due);
  }

  // The first run: both folders alike, each with its state.
  void Synchronise(const Contents& files) {
    Put(left, files);
    Age(left);
    MakeJob();
    ASSERT_EQ(Run(), 0) << Log();
    ASSERT_EQ(UserFiles(right), files) << Log();
  }

  // The run after a kill completes and leaves both folders as `expected`.
  void ExpectConvergedTo(const Contents& expected) {
    EXPECT_EQ(Run(), 0) << Log();
    EXPECT_EQ(UserFiles(left), expected);
    EXPECT_EQ(UserFiles(right), expected);
  }

  std::string Log() const { return "launcher output:\n" + ReadFile(logPath); }

  ScratchHome home;
  const std::string left = home / "left";
  const std::string right = home / "right";
  const std::string runtime = home / "run";
  const std::string logPath = home / "launcher.log";
};

Contents SmallFiles(int count, size_t size, uint32_t seed) {
  Contents files;
  for (int i = 0; i < count; ++i)
    files["folder " + std::to_string(i % 3) + "/file " + std::to_string(i) + ".bin"] =
        Bytes(size, seed + static_cast<uint32_t>(i));
  return files;
}

// The temporary files of a copy wait in the program's folder of the target.
std::vector<fs::path> CopyTemporaries(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(root / "_QUELVAR/temp", missing))
    found.push_back(entry.path());
  return found;
}

// The temporary files of the state beside it.
std::vector<std::string> StateTemporaries(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(root / "_QUELVAR"))
    if (entry.path().filename().string().rfind(".metadata.xml.", 0) == 0)
      found.push_back(entry.path().filename());
  return found;
}

TEST_F(CrashSafetyTest, AKillWhileALargeFileIsCopiedLeavesTheOldFileAndTheNextRunReplacesIt) {
  Contents before = SmallFiles(4, 3000, 1);
  before["large.bin"] = Bytes(100000, 2);
  Synchronise(before);

  Contents after = before;
  after["large.bin"] = LargeBytes(64 << 20, 3);
  WriteFile(fs::path(left) / "large.bin", after["large.bin"]);
  const pid_t run = Start();
  ASSERT_TRUE(KillWhen(run,
                       [&] {
                         const std::vector<fs::path> copies = CopyTemporaries(right);
                         std::error_code gone;
                         return !copies.empty() && fs::file_size(copies.front(), gone) > 0 && !gone;
                       }))
      << "the run ended before its copy could be caught\n"
      << Log();

  ExpectOldOrNew(right, before, after);
  EXPECT_EQ(UserFiles(left), after);
  ExpectConvergedTo(after);
  EXPECT_TRUE(CopyTemporaries(right).empty());
  // The replaced file is kept as a version, not lost.
  bool versioned = false;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(right) / "_QUELVAR"))
    versioned |=
        entry.path().filename() == "large.bin" && ReadFile(entry.path()) == before["large.bin"];
  EXPECT_TRUE(versioned);
}

TEST_F(CrashSafetyTest, AKillAmongManyCopiesLeavesOnlyWholeFilesAndTheNextRunCopiesTheRest) {
  Synchronise(SmallFiles(2, 1000, 10));
  Contents after = SmallFiles(2, 1000, 10);
  // More copies than a run hands its worker at once, and so flushes and
  // renames together: the kill finds whole batches still to come.
  const Contents added =
      SmallFiles(3 * static_cast<int>(CAssociationThreadCriterion::kRunAhead), 64 << 10, 100);
  for (const auto& [name, bytes] : added) after["new " + name] = bytes;
  Put(left, after);
  const Contents before = UserFiles(right);

  const pid_t run = Start();
  ASSERT_TRUE(KillWhen(run, [&] { return FileCount(right) >= 10; }))
      << "the run ended before the copies could be caught\n"
      << Log();

  ExpectOldOrNew(right, before, after);
  EXPECT_LT(UserFiles(right).size(), after.size()) << "the kill came after the last copy";
  ExpectConvergedTo(after);
}

// The content of every file the program keeps in its own folder of `root`,
// by file name: the versions it kept of replaced files.
std::multimap<std::string, std::string> KeptFiles(const fs::path& root) {
  std::multimap<std::string, std::string> kept;
  for (const auto& entry : fs::recursive_directory_iterator(root / "_QUELVAR"))
    if (entry.is_regular_file() && entry.path().parent_path().filename() != "temp")
      kept.emplace(entry.path().filename().string(), ReadFile(entry.path()));
  return kept;
}

bool Kept(const std::multimap<std::string, std::string>& kept, const std::string& path,
          const std::string& bytes) {
  const auto [first, last] = kept.equal_range(fs::path(path).filename().string());
  return std::any_of(first, last, [&](const auto& entry) { return entry.second == bytes; });
}

TEST_F(CrashSafetyTest, AKillWhileOneGroupIsFlushedAndTheNextWrittenLosesNoFileNorVersion) {
  const Contents before =
      SmallFiles(3 * static_cast<int>(CAssociationThreadCriterion::kRunAhead), 1000, 70);
  Synchronise(before);
  // Every file replaced, so each new one is renamed over an old one that must
  // be kept as a version first.
  Contents after;
  uint32_t seed = 700;
  for (const auto& [name, bytes] : before) after[name] = Bytes(32 << 10, seed++);
  Put(left, after);

  // More temporaries than one group holds: one group is being made durable
  // while the next is written.
  const pid_t run = Start();
  ASSERT_TRUE(
      KillWhen(run, [&] { return CopyTemporaries(right).size() > DurableBatch::kGroupSize; }))
      << "no moment was caught with one group flushing and the next written\n"
      << Log();

  ExpectOldOrNew(right, before, after);
  const Contents now = UserFiles(right);
  EXPECT_NE(now, after) << "the kill came after the last copy";
  const auto kept = KeptFiles(right);
  for (const auto& [name, bytes] : now)
    EXPECT_TRUE(bytes == before.at(name) || Kept(kept, name, before.at(name)))
        << name << " was replaced without a version";
  ExpectConvergedTo(after);
  EXPECT_TRUE(CopyTemporaries(right).empty());
  const auto keptAfter = KeptFiles(right);
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(Kept(keptAfter, name, bytes)) << name << " has no version of its old content";
}

TEST_F(CrashSafetyTest, AKillWhileTheStateIsWrittenKeepsTheFilesAndTheNextRunConverges) {
  Contents before = SmallFiles(30, 2000, 20);
  Synchronise(before);

  // A change on each side and a deletion, so the state the run writes differs.
  Contents after = before;
  after["folder 0/file 0.bin"] = Bytes(5000, 21);
  WriteFile(fs::path(left) / "folder 0/file 0.bin", after["folder 0/file 0.bin"]);
  after["folder 1/file 1.bin"] = Bytes(7000, 22);
  WriteFile(fs::path(right) / "folder 1/file 1.bin", after["folder 1/file 1.bin"]);
  after.erase("folder 2/file 2.bin");
  fs::remove(fs::path(right) / "folder 2/file 2.bin");
  const Contents leftBefore = UserFiles(left), rightBefore = UserFiles(right);

  // The state is written through a new temporary file beside the old one.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& folder : {left, right})
    ASSERT_GE(inotify_add_watch(watch, (folder + "/_QUELVAR").c_str(), IN_CREATE), 0);
  const pid_t run = Start();
  const bool killed = KillWhen(run, [&] {
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len && std::string(event->name).rfind(".metadata.xml.", 0) == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
  });
  close(watch);
  ASSERT_TRUE(killed) << "the run ended before its state could be caught\n" << Log();

  ExpectOldOrNew(left, leftBefore, after);
  ExpectOldOrNew(right, rightBefore, after);
  // Whatever the kill left, each folder holds a whole state file.
  for (const std::string& folder : {left, right})
    EXPECT_TRUE(LoadMetadataFile(folder + "/_QUELVAR/metadata.xml").Peek()) << folder;
  ExpectConvergedTo(after);
  for (const std::string& folder : {left, right})
    EXPECT_TRUE(StateTemporaries(folder).empty()) << folder;
}

TEST_F(CrashSafetyTest, AFullTargetDiskEndsTheRunWithAnErrorAndLeavesNoPartOfAFile) {
  SmallDisk disk(right, "1m");
  std::function<void()> limit;
  if (!disk.mounted) {
    std::cout << "[ NOTE     ] no tmpfs can be mounted here; a file size limit stands in\n";
    limit = [] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{1 << 20, 1 << 20};
      setrlimit(RLIMIT_FSIZE, &small);
    };
  }
  const Contents before = SmallFiles(3, 2000, 30);
  Synchronise(before);

  Contents after = before;
  after["large.bin"] = Bytes(3 << 20, 31);
  after["folder 0/file 0.bin"] = Bytes(3000, 32);
  Put(left, after);
  const int status = Wait(Start(limit, true));
  ASSERT_NE(status, -1) << "the run did not end\n" << Log();
  EXPECT_NE(status, 0) << "a run that could not copy a file says so in its exit code";

  EXPECT_NE(ReadFile(logPath).find("Cannot copy " + left + "/large.bin"), std::string::npos)
      << Log();
  EXPECT_FALSE(fs::exists(fs::path(right) / "large.bin"));
  ExpectOldOrNew(right, before, after);
  EXPECT_EQ(UserFiles(left), after);
  EXPECT_TRUE(CopyTemporaries(right).empty());
  EXPECT_TRUE(StateTemporaries(right).empty());
  EXPECT_TRUE(LoadMetadataFile(fs::path(right) / "_QUELVAR/metadata.xml").Peek());
}

// Writes the file until the disk is full.
void FillDisk(const fs::path& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  const std::string block = Bytes(4096, 40);
  while (write(file, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  close(file);
}

TEST_F(CrashSafetyTest, ADiskFullWhenTheStateIsWrittenKeepsThePreviousState) {
  SmallDisk disk(right, "1m");
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here to fill";
  Synchronise(SmallFiles(3, 2000, 50));
  const std::string state = ReadFile(fs::path(right) / "_QUELVAR/metadata.xml");
  ASSERT_FALSE(state.empty());

  FillDisk(fs::path(right) / "filler.bin");
  const Contents before = UserFiles(right);
  // The failed write waits for its automatic retries; the error is enough.
  ASSERT_TRUE(KillWhen(Start({}, true), [&] {
    return ReadFile(logPath).find("not enough space on the disk") != std::string::npos;
  })) << Log();

  EXPECT_EQ(ReadFile(fs::path(right) / "_QUELVAR/metadata.xml"), state);
  EXPECT_TRUE(StateTemporaries(right).empty());
  EXPECT_EQ(UserFiles(right), before);
  ExpectOldOrNew(left, SmallFiles(3, 2000, 50), before);
}

// A state file cut short, garbled or emptied in one folder: the items it
// described are unknown, so nothing is deleted on its strength; the run says so.
TEST_F(CrashSafetyTest, ADamagedStateFileIsReportedAndNothingIsDeletedOnItsStrength) {
  const Contents files = SmallFiles(6, 2000, 60);
  Synchronise(files);
  const fs::path state = fs::path(right) / "_QUELVAR/metadata.xml";
  const std::string whole = ReadFile(state);
  ASSERT_GT(whole.size(), 100u);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut short", whole.substr(0, whole.size() / 2)},
               {"garbled", std::string(whole.size(), '\x5a')},
               {"empty", ""}};
  int round = 0, kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleted on the damaged side, changed on the other.
    const std::string changed = "folder 0/file 0.bin", deleted = "folder 1/file 1.bin";
    WriteFile(fs::path(left) / changed, Bytes(3000 + static_cast<size_t>(round++), 61));
    fs::remove(fs::path(right) / deleted);
    const Contents leftBefore = UserFiles(left), rightBefore = UserFiles(right);
    fs::remove(logPath);

    // Unattended, then with the messages on the terminal; each run meets the
    // damage, moves it aside beside the ones kept before, and goes on.
    for (const bool showMessages : {false, true}) {
      WriteFile(state, c.bytes);
      ASSERT_NE(Wait(Start({}, showMessages)), -1) << "the run did not end\n" << Log();
      EXPECT_EQ(ReadFile(fs::path(left) / deleted), files.at(deleted)) << Log();
      ExpectOldOrNew(left, leftBefore, leftBefore);
      for (const auto& [name, bytes] : rightBefore)
        EXPECT_TRUE(fs::exists(fs::path(right) / name)) << name << " is lost";
      const std::string keptAs =
          state.string() + ".damaged" + (++kept == 1 ? "" : "-" + std::to_string(kept));
      EXPECT_EQ(ReadFile(keptAs), c.bytes) << keptAs;
    }
    EXPECT_NE(Log().find("metadata.xml.damaged"), std::string::npos) << Log();
  }
}

}  // namespace
