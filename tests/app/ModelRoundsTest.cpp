// Random rounds of changes on real folders, with the launcher run as its own
// process after each round, the way a system task runs a job: new, changed
// and deleted files, renames and moves between folders, new folders with
// files, removed folder trees, files replaced by folders and back, the same
// file changed on two sides, FIFOs and names that are not UTF-8, which no job
// keeps. After every run:
//  - every folder holds the same names, kinds and bytes;
//  - what only one side changed is what every side holds;
//  - every file content that was on a side before the run is still on a side
//    or among the versions;
//  - the run ended in time, without errors, and its exit status is 0 exactly
//    when its summary counts no error;
//  - the summary counts every entry no job keeps, once.
// The same holds when a run is killed at a random moment and the next one
// completes, when one of two folders is on a server, over SFTP or WebDAV,
// where folders replaced by files while other files copy are more frequent,
// when files are rewritten to their size right after a run (in place or
// through a temporary, some given their old time back), and when a file is
// changed on both sides to one size and one time. The rounds go in sequences
// of their own (a scratch home, a job and a seed each), which run side by
// side, as many at once as there are cores. The seed is printed: sequence k
// plays seed+k, and QUELVAR_MODEL_SEED=seed+k plays a failed sequence again as
// the first;
// QUELVAR_MODEL_ROUNDS and QUELVAR_MODEL_KILLS ask for more rounds and kills
// (./dev.sh soak).
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/ServedFolder.h"
#include "tests/support/Files.h"
#include "tests/support/FolderContents.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv::test::kStateFolder;
using qv::test::ReadFile;
using qv::test::ServedProtocol;
using qv::test::WriteFile;

constexpr char kModelJob[] = "Pair";
constexpr char kFolder[] = "<folder>";
constexpr auto kRunLimit = 60s;
// A sequence's rounds build on the trees its earlier rounds left. The trees
// level off at ten to twenty files, which fifty rounds mostly reach (two
// hundred in one sequence reach no more). A killed run is followed by a
// round that completes it.
constexpr uint64_t kSequenceRounds = 50;
constexpr uint64_t kSequenceKills = 2;

// A folder's items by path below it, a file's bytes or kFolder; the job's
// own folder left out, and so are the entries no job keeps (`leftOut` gets
// their paths): FIFOs, and names that are not UTF-8 (the rounds' other
// names are ASCII).
using Tree = std::map<std::string, std::string>;

bool NoJobKeeps(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return entry.is_fifo() ||
         std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
}

Tree TreeOf(const fs::path& root, std::set<std::string>* leftOut = nullptr) {
  Tree tree;
  for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
       ++at) {
    const std::string relative = fs::relative(at->path(), root).string();
    if (relative == kStateFolder) {
      at.disable_recursion_pending();
      continue;
    }
    if (NoJobKeeps(*at)) {
      if (leftOut) leftOut->insert(at->path().string());
      continue;
    }
    tree[relative] = at->is_directory() ? std::string(kFolder) : ReadFile(at->path());
  }
  return tree;
}

std::optional<std::string> At(const Tree& tree, const std::string& path) {
  const auto found = tree.find(path);
  return found == tree.end() ? std::nullopt : std::optional(found->second);
}

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

size_t Depth(const std::string& path) {
  return path.empty() ? 0 : 1 + static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
}

// Three folders of one name in a row ("a/a/a"): a remote storage takes the
// third for a link to an ancestor when their times are alike, as folders made
// within one second of a server's clock are, and hides it by design.
bool RepeatsThrice(const std::string& path) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    names.emplace_back(std::string_view(path).substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 2; i < names.size(); ++i)
    if (names[i] == names[i - 1] && names[i] == names[i - 2]) return true;
  return false;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The contents of the versions a folder keeps.
struct Versions {
  std::set<std::string> contents;
};

uint64_t Setting(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// A count of the run's summary, the number before `word` (" errors", " left
// out"); nullopt without a summary.
std::optional<uint64_t> SummaryCount(const std::string& log, const char* word) {
  const std::string head = std::string("Job \"") + kModelJob + "\": ";
  std::optional<uint64_t> counted;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t job = line.find(head), deleted = line.find(" deleted, ");
    const size_t at = line.find(word);
    if (job == std::string::npos || deleted == std::string::npos || at == std::string::npos)
      continue;
    const size_t count = line.rfind(", ", at);
    if (count == std::string::npos) continue;
    counted = std::strtoull(line.c_str() + count + 2, nullptr, 10);
  }
  return counted;
}

// The rounds of one sequence: `rounds` rounds, and the run of each round in
// `killed` killed at a random moment, the next run completing it.
struct Plan {
  uint64_t rounds = 0;
  std::set<uint64_t> killed;
};

// `total` in shares of at most `most`, the first ones a unit larger where it
// does not divide evenly: the first sequence is never shorter than another.
std::vector<uint64_t> Shares(uint64_t total, uint64_t most) {
  const uint64_t count = (total + most - 1) / most;
  std::vector<uint64_t> shares;
  for (uint64_t i = 0; i < count; ++i) shares.push_back(total / count + (i < total % count));
  return shares;
}

std::vector<Plan> RoundPlans(uint64_t rounds) {
  std::vector<Plan> plans;
  for (const uint64_t share : Shares(rounds, kSequenceRounds)) plans.push_back({share, {}});
  return plans;
}

// Every other run killed, the last one completing.
std::vector<Plan> KillPlans(uint64_t kills) {
  std::vector<Plan> plans;
  for (const uint64_t share : Shares(kills, kSequenceKills)) {
    Plan plan{2 * share + 1, {}};
    for (uint64_t i = 1; i <= share; ++i) plan.killed.insert(2 * i);
    plans.push_back(plan);
  }
  return plans;
}

size_t Cores() {
  cpu_set_t cores;
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// This process's environment, "NAME=value" each.
std::vector<std::string> Environment() {
  std::vector<std::string> variables;
  for (char** at = environ; *at; ++at) variables.emplace_back(*at);
  return variables;
}

// What a sequence's rounds do beyond the plain changes.
enum class Edits {
  kPlain,
  // Files the last run left alike, rewritten right after it to their size.
  kSameSizeRightAfterARun,
  // A file changed on several sides to one size and one time.
  kOneSizeAndOneTime,
};

// One sequence of rounds on a job of its own in a scratch home of its own.
// Made one after another on the test's thread, each home's variables over
// the last one's, its home beside the others in the test's temporary folder
// `tempFolder`; its rounds run on a thread of their own, where its failures
// are held apart from the other sequences' until it ends. With `served`, the
// last of the folders is one a server of its own serves.
class RoundSequence {
 public:
  RoundSequence(size_t folders, uint64_t seed, const std::optional<std::string>& tempFolder,
                std::optional<ServedProtocol> served, Edits edits)
      : tempFolder_("TMPDIR", tempFolder), seed_(seed), edits_(edits) {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    std::vector<std::string> words = {QUELVAR_NEW_JOB, "--log-to-file", kModelJob};
    for (size_t i = 0; i < folders - (served ? 1 : 0); ++i) {
      sides_.push_back(home_ / ("folder " + std::to_string(i)));
      fs::create_directories(sides_.back());
      words.push_back(sides_.back().string());
    }
    if (served) {
      served_ = std::make_unique<qv::test::ServedFolder>(*served, home_ / "served", home_);
      if (!served_->Started()) return;
      sides_.push_back(served_->Folder());
    }
    environment_ = Environment();
    made_ = served_ ? served_->MakeJob(home_.ConfigFolder(), kModelJob, sides_[0])
                    : qv::test::RunProgram(words) == 0;
    random_.seed(seed_);
    // Every write gets a time of its own, seconds apart and in the past, so
    // no two states of a file fall within the two seconds that count as
    // the same time.
    clock_ = std::time(nullptr) - 40 * 24 * 3600;
  }

  bool Made() const { return made_; }
  // Why the server of the served folder did not start; empty when it did,
  // or when there is none.
  std::string SkipReason() const { return served_ ? served_->SkipReason() : std::string(); }

  // The rounds of `plan`; on this sequence's first failure it stops, naming
  // the round, the seed and the round's changes. Its failures go to the
  // test once it has stopped.
  void Play(const Plan& plan) {
    testing::TestPartResultArray results;
    {
      const testing::ScopedFakeTestPartResultReporter holdApart(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      results_ = &results;
      PlayRounds(plan);
      results_ = nullptr;
    }
    for (int i = 0; i < results.size(); ++i) {
      const testing::TestPartResult& result = results.GetTestPartResult(i);
      if (result.failed())
        ADD_FAILURE_AT(result.file_name() ? result.file_name() : "(unknown file)",
                       result.line_number())
            << result.message();
    }
  }

 private:
  bool Failed() const { return results_ && results_->size() > 0; }

  void PlayRounds(const Plan& plan) {
    for (round_ = 1; round_ <= plan.rounds; ++round_) {
      const bool kill = plan.killed.count(round_) != 0;
      Change(kill);
      CheckRun(kill);
      if (Failed()) {
        ADD_FAILURE() << "round " << round_ << " of seed " << seed_
                      << " (QUELVAR_MODEL_SEED=" << seed_
                      << " plays it as the first sequence); its changes:\n"
                      << changes_.str();
        return;
      }
    }
  }

  // ---- The changes of a round ----

  // Before a run that is to be killed, a large file gives the kill more
  // moments within a copy.
  void Change(bool large) {
    changes_.str("");
    base_ = TreeOf(sides_[0]);
    // First, while the last run's end is not a second old.
    if (edits_ == Edits::kSameSizeRightAfterARun)
      for (size_t i = 0, count = 1 + Pick(3); i < count; ++i)
        EditToTheSameSize(Pick(sides_.size()));
    if (edits_ == Edits::kOneSizeAndOneTime && Pick(2) == 0) ChangeOnSidesToOneSizeAndTime();
    const size_t count = 1 + Pick(5);
    for (size_t i = 0; i < count; ++i) ChangeOneSide(Pick(sides_.size()));
    if (Pick(4) == 0) ChangeOnTwoSides();
    if (large)
      if (const auto path = FreePath(TreeOf(sides_[0]), {""}, 1))
        NewFile(0, *path, "new, large", (1 + Pick(8)) << 20);
    if (served_) {
      if (Pick(2) == 0) ReplaceAFolderWhileOthersCopy(Pick(sides_.size()));
      served_->HandOver();
    }
  }

  void ChangeOneSide(size_t side) {
    const Tree tree = TreeOf(sides_[side]);
    std::vector<std::string> files, folders = {""};
    for (const auto& [path, bytes] : tree) (bytes == kFolder ? folders : files).push_back(path);
    // Trees that grew large get fewer new items.
    const bool large = files.size() > 40;
    switch (Pick(12)) {
      case 0:
      case 1:
        if (large) break;
        if (const auto path = FreePath(tree, folders, 3)) NewFile(side, *path);
        break;
      case 2:
      case 3:
        if (!files.empty()) NewFile(side, Any(files), "changed");
        break;
      case 4:
        if (!files.empty()) Remove(side, Any(files), "deleted");
        break;
      case 5:
        if (!files.empty()) MoveTo(side, tree, Any(files), folders);
        break;
      case 6:
        if (large) break;
        if (const auto path = FreePath(tree, folders, 2)) NewFolder(side, *path);
        break;
      case 7:
        if (folders.size() > 1) Remove(side, AnyFolder(folders), "removed with its tree");
        break;
      case 8:
        if (folders.size() > 1) MoveTo(side, tree, AnyFolder(folders), folders);
        break;
      case 9:
        if (!files.empty()) {
          const std::string path = Any(files);
          if (Depth(path) > 2) break;
          Remove(side, path, "replaced by a folder");
          NewFolder(side, path);
        }
        break;
      case 11:
        // A server shows neither FIFOs nor names that are not UTF-8 as they are.
        if (LeftOutCount() < 6 && !IsServed(side)) NewLeftOut(side, Any(folders));
        break;
      default:
        if (folders.size() > 1) {
          const std::string path = AnyFolder(folders);
          Remove(side, path, "replaced by a file");
          NewFile(side, path);
        }
    }
  }

  // A folder replaced by a file, and new files beside it that the same run
  // copies.
  void ReplaceAFolderWhileOthersCopy(size_t side) {
    std::vector<std::string> folders = {""};
    for (const auto& [path, bytes] : TreeOf(sides_[side]))
      if (bytes == kFolder) folders.push_back(path);
    if (folders.size() < 2) return;
    const std::string path = AnyFolder(folders);
    Remove(side, path, "replaced by a file while others copy");
    NewFile(side, path);
    std::vector<std::string> places;
    for (const std::string& folder : folders)
      if (folder != path && !IsBelow(folder, path)) places.push_back(folder);
    for (size_t i = 0, count = 1 + Pick(3); i < count; ++i)
      if (const auto free = FreePath(TreeOf(sides_[side]), places, 2)) NewFile(side, *free);
  }

  bool IsServed(size_t side) const { return served_ && side + 1 == sides_.size(); }

  // The files the last run left alike that no change of this round touched yet.
  std::vector<std::string> AlikeFiles() const {
    std::vector<std::string> alike;
    for (const auto& [path, bytes] : base_) {
      if (bytes == kFolder) continue;
      bool unchanged = true;
      for (const fs::path& side : sides_) {
        std::error_code none;
        unchanged = unchanged && fs::is_regular_file(side / path, none) &&
                    ReadFile(side / path) == bytes;
      }
      if (unchanged) alike.push_back(path);
    }
    return alike;
  }

  // Two sides, or all three.
  std::vector<size_t> SeveralSides() {
    const size_t skipped = sides_.size() > 2 ? Pick(sides_.size() + 1) : sides_.size();
    std::vector<size_t> sides;
    for (size_t side = 0; side < sides_.size(); ++side)
      if (side != skipped) sides.push_back(side);
    return sides;
  }

  // A file the last run left alike, changed on two sides (or all three).
  void ChangeOnTwoSides() {
    const std::vector<std::string> alike = AlikeFiles();
    if (alike.empty()) return;
    const std::string path = Any(alike);
    for (const size_t side : SeveralSides()) NewFile(side, path, "changed on several sides");
  }

  // A new content as long as `old`, with a number of its own in front.
  std::string SameSizeContent(const std::string& old) {
    const std::string head = "edit " + std::to_string(++writes_) + "\n";
    std::string bytes = old.size() > head.size() ? head + old.substr(head.size()) : old;
    for (size_t i = 0; bytes == old && i < bytes.size(); ++i)
      bytes[i] = bytes[i] == 'x' ? 'y' : 'x';
    return bytes;
  }

  timespec ModificationTime(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status.st_mtim;
  }

  void SetModificationTime(const fs::path& file, timespec time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  }

  // A file the last run left alike rewritten to its size on one side, at
  // once: in place or through a temporary renamed over it, and half of the
  // time given back the time it had.
  void EditToTheSameSize(size_t side) {
    const std::vector<std::string> alike = AlikeFiles();
    if (alike.empty()) return;
    const std::string path = Any(alike);
    const fs::path full = sides_[side] / path;
    const std::string bytes = SameSizeContent(ReadFile(full));
    const timespec before = ModificationTime(full);
    const bool renamed = Pick(2) == 0, timeBack = Pick(2) == 0;
    if (renamed) {
      const fs::path temporary = full.string() + ".tmp";
      WriteFile(temporary, bytes);
      fs::rename(temporary, full);
    } else {
      WriteFile(full, bytes);
    }
    if (timeBack) SetModificationTime(full, before);
    std::string what = renamed ? "rewritten to its size through a temporary"
                               : "rewritten to its size in place";
    if (timeBack) what += ", its time set back";
    Note(side, path, what.c_str());
  }

  // A file the last run left alike, changed on two sides (or all three) to
  // contents of one size, all given one time: the one it had, or one long
  // before.
  void ChangeOnSidesToOneSizeAndTime() {
    const std::vector<std::string> alike = AlikeFiles();
    if (alike.empty()) return;
    const std::string path = Any(alike);
    const std::string old = ReadFile(sides_[0] / path);
    const bool timeItHad = Pick(2) == 0;
    constexpr timespec kLongBefore = {1'058'918'400, 0};  // 2003-07-23
    const timespec time = timeItHad ? ModificationTime(sides_[0] / path) : kLongBefore;
    for (const size_t side : SeveralSides()) {
      WriteFile(sides_[side] / path, SameSizeContent(old));
      SetModificationTime(sides_[side] / path, time);
      Note(side, path,
           timeItHad ? "changed to one size, the time it had" : "changed to one size, an old time");
    }
  }

  // A free name below one of the folders, at most `depth` deep.
  std::optional<std::string> FreePath(const Tree& tree, const std::vector<std::string>& folders,
                                      size_t depth) {
    static const char* const kNames[] = {"a", "b", "c", "d.txt", "e.txt", ".f"};
    const size_t names = std::size(kNames);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string folder = Any(folders);
      const std::string path = Join(folder, kNames[Pick(names)]);
      if (Depth(path) <= depth && !tree.count(path) && !(served_ && RepeatsThrice(path)))
        return path;
    }
    return std::nullopt;
  }

  void NewFile(size_t side, const std::string& path, const char* what = "new",
               size_t size = 0) {
    const fs::path full = sides_[side] / path;
    fs::create_directories(full.parent_path());
    std::string bytes = "content " + std::to_string(++writes_) + "\n";
    bytes += std::string(size ? size : Pick(3000), static_cast<char>('a' + Pick(26)));
    WriteFile(full, bytes);
    timespec times[2] = {{0, UTIME_OMIT}, {clock_, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, full.c_str(), times, 0), 0) << full;
    clock_ += 3 + static_cast<std::time_t>(Pick(3));
    Note(side, path, what);
  }

  void NewFolder(size_t side, const std::string& path) {
    fs::create_directories(sides_[side] / path);
    Note(side, path, "new folder");
    for (size_t i = 0, count = Pick(3); i < count; ++i)
      NewFile(side, Join(path, "f" + std::to_string(i) + ".txt"));
  }

  // A FIFO, or a file whose name is not UTF-8: what no job keeps, each
  // only on its side.
  void NewLeftOut(size_t side, const std::string& folder) {
    const std::string name = Pick(2) ? "pipe " + std::to_string(++writes_)
                                     : "bad_\x81 " + std::to_string(++writes_);
    const fs::path full = sides_[side] / Join(folder, name);
    if (name[0] == 'p')
      ASSERT_EQ(mkfifo(full.c_str(), 0600), 0) << full;
    else
      WriteFile(full, "never synchronised\n");
    Note(side, Join(folder, name), "made, which no job keeps");
  }

  size_t LeftOutCount() const {
    std::set<std::string> leftOut;
    for (const fs::path& side : sides_) TreeOf(side, &leftOut);
    return leftOut.size();
  }

  void Remove(size_t side, const std::string& path, const char* what) {
    fs::remove_all(sides_[side] / path);
    Note(side, path, what);
  }

  void MoveTo(size_t side, const Tree& tree, const std::string& path,
              const std::vector<std::string>& folders) {
    std::vector<std::string> places;
    for (const std::string& folder : folders)
      if (folder != path && !IsBelow(folder, path)) places.push_back(folder);
    const std::optional<std::string> to =
        places.empty() ? std::nullopt : FreePath(tree, places, tree.at(path) == kFolder ? 2 : 3);
    if (!to) return;
    // A folder's deepest item stays within the depth the changes keep to.
    size_t deepest = Depth(path);
    for (const auto& entry : tree)
      if (IsBelow(entry.first, path)) deepest = std::max(deepest, Depth(entry.first));
    if (Depth(*to) + deepest - Depth(path) > 4) return;
    if (served_)
      for (const auto& entry : tree)
        if (IsBelow(entry.first, path) && RepeatsThrice(*to + entry.first.substr(path.size())))
          return;
    fs::rename(sides_[side] / path, sides_[side] / *to);
    Note(side, path, ("moved to " + *to).c_str());
  }

  void Note(size_t side, const std::string& path, const char* what) {
    changes_ << "  folder " << side << ": " << path << " " << what << "\n";
  }

  size_t Pick(size_t count) { return static_cast<size_t>(random_() % count); }
  const std::string& Any(const std::vector<std::string>& from) { return from[Pick(from.size())]; }
  const std::string& AnyFolder(const std::vector<std::string>& folders) {
    return folders[1 + Pick(folders.size() - 1)];
  }

  // ---- The run and its checks ----

  // A version once kept does not change: it is read again only when its
  // file is another one or was written again.
  Versions VersionsOf(const fs::path& root) {
    Versions versions;
    const fs::path versioning = root / kStateFolder / "Versioning";
    std::error_code none;
    if (!fs::is_directory(versioning, none)) return versions;
    for (const auto& entry : fs::recursive_directory_iterator(versioning)) {
      if (!entry.is_regular_file()) continue;
      struct stat status {};
      if (stat(entry.path().c_str(), &status) != 0) continue;
      const std::string stamp = std::to_string(status.st_ino) + " " +
                                std::to_string(status.st_size) + " " +
                                std::to_string(status.st_mtim.tv_sec) + "." +
                                std::to_string(status.st_mtim.tv_nsec);
      auto& [known, bytes] = versionCache_[entry.path().string()];
      if (known != stamp) {
        known = stamp;
        bytes = ReadFile(entry.path());
      }
      versions.contents.insert(bytes);
    }
    return versions;
  }

  void CheckRun(bool killed) {
    std::vector<Tree> before;
    std::set<std::string> contents;
    for (const fs::path& side : sides_) {
      before.push_back(TreeOf(side));
      for (const auto& [path, bytes] : before.back())
        if (bytes != kFolder) contents.insert(bytes);
    }
    const auto [expected, contested] = Expected(before);
    const auto start = std::chrono::system_clock::now();
    if (killed) KillARun();
    // What the completing run finds to leave out.
    std::set<std::string> leftOut;
    for (const fs::path& side : sides_) TreeOf(side, &leftOut);
    // The trace log holds this run alone.
    fs::remove(LogPath());
    const std::optional<int> code =
        qv::test::WaitForLauncher(qv::test::StartLauncherIn(environment_, kModelJob, OutputPath()),
                                  kRunLimit);
    const auto end = std::chrono::system_clock::now();
    const std::string log = ReadFile(LogPath());
    runs_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(end - start));

    ASSERT_TRUE(code.has_value()) << "the run did not end within " << kRunLimit.count() << " s\n"
                                  << log;
    const std::optional<uint64_t> errors = SummaryCount(log, " errors");
    ASSERT_TRUE(errors.has_value()) << "the run has no summary\n" << log << ReadFile(OutputPath());
    EXPECT_EQ(*code == 0, *errors == 0) << "exit status " << *code << "\n" << log;
    EXPECT_EQ(*errors, 0u) << log;
    // Every entry no job keeps is named and counted, once.
    EXPECT_EQ(SummaryCount(log, " left out"), leftOut.size()) << log;

    const Tree after = TreeOf(sides_[0]);
    for (size_t side = 1; side < sides_.size(); ++side)
      EXPECT_EQ(TreeOf(sides_[side]), after) << "folder " << side << " differs from folder 0\n"
                                             << log;
    std::set<std::string> paths;
    for (const auto& [path, bytes] : after) paths.insert(path);
    for (const auto& [path, bytes] : expected) paths.insert(path);
    for (const std::string& path : paths) {
      if (contested.count(path)) continue;
      const std::optional<std::string> now = At(after, path), wanted = At(expected, path);
      EXPECT_EQ(now.has_value(), wanted.has_value())
          << path << (wanted ? " is gone" : " should be gone") << "\n"
          << log;
      if (now && wanted) {
        EXPECT_TRUE(*now == *wanted) << path << " holds "
                                     << (*now == kFolder ? "a folder" : "other bytes")
                                     << ", not what the side that changed it holds\n"
                                     << log;
      }
    }

    std::set<std::string> kept;
    for (const fs::path& side : sides_) {
      for (const auto& [path, bytes] : TreeOf(side)) kept.insert(bytes);
      const Versions versions = VersionsOf(side);
      kept.insert(versions.contents.begin(), versions.contents.end());
    }
    for (const std::string& bytes : contents) {
      if (kept.count(bytes)) continue;
      ADD_FAILURE() << "lost: the file content \"" << bytes.substr(0, bytes.find('\n'))
                    << "\", which was at " << PlacesOf(bytes, before) << "\n"
                    << log;
    }
  }

  // Kills a run at a random moment within the time runs take.
  void KillARun() {
    std::vector<std::chrono::milliseconds> times = runs_;
    std::sort(times.begin(), times.end());
    const auto typical = times.empty() ? 100ms : times[times.size() / 2];
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(Pick(static_cast<size_t>(
                         std::chrono::duration_cast<std::chrono::microseconds>(typical).count() +
                         1)));
    const pid_t run = qv::test::StartLauncherIn(environment_, kModelJob, OutputPath());
    const bool cut = qv::test::KillLauncherAt(run, due);
    changes_ << "  the run was " << (cut ? "killed" : "to be killed but ended first") << "\n";
  }

  // What the run should leave, and the paths where the sides' changes meet
  // and any outcome that loses nothing is sound.
  std::pair<Tree, std::set<std::string>> Expected(const std::vector<Tree>& sides) const {
    std::set<std::string> paths;
    for (const auto& entry : base_) paths.insert(entry.first);
    for (const Tree& side : sides)
      for (const auto& entry : side) paths.insert(entry.first);
    // The sides that changed each path, with what they hold there now.
    std::map<std::string, std::map<size_t, std::optional<std::string>>> changes;
    for (const std::string& path : paths)
      for (size_t side = 0; side < sides.size(); ++side)
        if (At(sides[side], path) != At(base_, path)) changes[path][side] = At(sides[side], path);

    std::set<std::string> meeting;
    for (const auto& [path, bySide] : changes) {
      std::set<std::optional<std::string>> values;
      for (const auto& entry : bySide) values.insert(entry.second);
      if (values.size() > 1) meeting.insert(path);
      // A change below a path another side changed to something else.
      for (const auto& [below, belowBySide] : changes) {
        if (!IsBelow(below, path)) continue;
        for (const auto& [side, value] : bySide)
          for (const auto& entry : belowBySide)
            if (entry.first != side && At(sides[entry.first], path) != value) meeting.insert(path);
      }
    }
    std::set<std::string> contested;
    for (const std::string& path : paths)
      for (const std::string& meets : meeting)
        if (path == meets || IsBelow(path, meets)) contested.insert(path);

    Tree expected;
    for (const std::string& path : paths) {
      const auto changed = changes.find(path);
      const std::optional<std::string> value =
          changed == changes.end() ? At(base_, path) : changed->second.begin()->second;
      if (value) expected[path] = *value;
    }
    return {expected, contested};
  }

  std::string PlacesOf(const std::string& bytes, const std::vector<Tree>& sides) const {
    std::string places;
    for (size_t side = 0; side < sides.size(); ++side)
      for (const auto& [path, held] : sides[side])
        if (held == bytes) places += "folder " + std::to_string(side) + "/" + path + " ";
    return places;
  }

  std::string LogPath() const { return home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"; }
  std::string OutputPath() const { return home_ / "launcher output.txt"; }

  qv::test::ScopedEnvironment tempFolder_;
  ScratchInstanceHome home_;
  std::unique_ptr<qv::test::ServedFolder> served_;
  std::vector<std::string> environment_;
  std::vector<fs::path> sides_;
  bool made_ = false;
  uint64_t seed_ = 0;
  Edits edits_ = Edits::kPlain;
  testing::TestPartResultArray* results_ = nullptr;
  std::mt19937_64 random_;
  std::time_t clock_ = 0;
  uint64_t writes_ = 0;
  uint64_t round_ = 0;
  Tree base_;
  std::ostringstream changes_;
  std::vector<std::chrono::milliseconds> runs_;
  std::map<std::string, std::pair<std::string, std::string>> versionCache_;
};

class ModelRounds : public testing::Test {
 protected:
  // Each home puts back the variables the one made before it set: the last made goes first.
  ~ModelRounds() override {
    while (!sequences_.empty()) sequences_.pop_back();
  }

  // A sequence for each plan on a job of `folders` folders, side by side;
  // the last one served by a server of its own when `served` says so.
  void Play(size_t folders, const std::vector<Plan>& plans,
            std::optional<ServedProtocol> served = std::nullopt, Edits edits = Edits::kPlain) {
    const uint64_t seed = Setting("QUELVAR_MODEL_SEED", std::random_device()());
    std::cout << "[ SEED     ] QUELVAR_MODEL_SEED=" << seed << " (" << plans.size()
              << " sequences, seeds " << seed << " on)\n";
    const char* tempFolder = std::getenv("TMPDIR");
    const std::optional<std::string> temp =
        tempFolder ? std::optional<std::string>(tempFolder) : std::nullopt;
    for (size_t i = 0; i < plans.size(); ++i) {
      sequences_.push_back(
          std::make_unique<RoundSequence>(folders, seed + i, temp, served, edits));
      if (const std::string why = sequences_.back()->SkipReason(); !why.empty()) GTEST_SKIP() << why;
      ASSERT_TRUE(sequences_.back()->Made()) << "the job of sequence " << i << " was not made";
    }
    const auto started = std::chrono::steady_clock::now();
    std::atomic<size_t> next = 0;
    std::vector<std::thread> workers(std::min(Cores(), plans.size()));
    for (std::thread& worker : workers)
      worker = std::thread([&] {
        for (size_t at; (at = next++) < plans.size();) sequences_[at]->Play(plans[at]);
      });
    for (std::thread& worker : workers) worker.join();
    uint64_t rounds = 0, kills = 0;
    for (const Plan& plan : plans) {
      rounds += plan.rounds;
      kills += plan.killed.size();
    }
    std::cout << "[ ROUNDS   ] " << rounds << " rounds, " << kills << " killed runs in "
              << plans.size() << " sequences on " << workers.size() << " threads in "
              << std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - started)
                     .count()
              << " s\n";
  }

  std::vector<std::unique_ptr<RoundSequence>> sequences_;
};

TEST_F(ModelRounds, TwoFoldersStayAlikeAndLoseNothing) {
  Play(2, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200)));
}

TEST_F(ModelRounds, ThreeFoldersStayAlikeAndLoseNothing) {
  Play(3, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200) / 3));
}

TEST_F(ModelRounds, SameSizeEditsRightAfterARunAreCarried) {
  Play(2, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200) / 2), std::nullopt,
       Edits::kSameSizeRightAfterARun);
}

TEST_F(ModelRounds, EditsOnBothSidesToOneSizeAndOneTimeLoseNothing) {
  Play(2, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200) / 2), std::nullopt,
       Edits::kOneSizeAndOneTime);
}

TEST_F(ModelRounds, RunsKilledAtRandomMomentsLoseNothingAndTheNextRunCompletes) {
  Play(2, KillPlans(Setting("QUELVAR_MODEL_KILLS", 8)));
}

// A run over a server takes up to three times as long as a local one (its
// logins, a request or two per item): a quarter of the rounds each.
TEST_F(ModelRounds, ALocalFolderAndOneOverSftpStayAlikeAndLoseNothing) {
  Play(2, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200) / 4), ServedProtocol::kSftp);
}

TEST_F(ModelRounds, ALocalFolderAndOneOverWebDavStayAlikeAndLoseNothing) {
  Play(2, RoundPlans(Setting("QUELVAR_MODEL_ROUNDS", 200) / 4), ServedProtocol::kWebDav);
}

}  // namespace
