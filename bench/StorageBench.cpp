// Item characteristics for every entry of a 100,000-file tree (the find
// record, the item ID and the typed getters), beside find printing name, size
// and time of the same entries. The tree lives on a tmpfs mounted in a private
// mount namespace when the system allows one, else in a scratch folder under
// TMPDIR; the first line of the run says which.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "attributes/ItemCharacteristics.h"
#include "platform/FileTime.h"
#include "platform/FindData.h"

extern char** environ;

namespace {

constexpr int kStorageFolders = 100;
constexpr int kStorageFilesPerFolder = 1000;

// The folder the tree lives in, made before main: a mount namespace of our own
// can only be had while the process has one thread.
class ScratchRoot {
 public:
  ScratchRoot() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_Path = pattern;
    m_bTmpfs = unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", m_Path.c_str(), "tmpfs", 0, "size=512m") == 0;
  }
  ~ScratchRoot() {
    if (m_bTmpfs) umount2(m_Path.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  const std::string& Path() const { return m_Path; }
  bool IsTmpfs() const { return m_bTmpfs; }

 private:
  std::string m_Path;
  bool m_bTmpfs = false;
};

const ScratchRoot g_root;

// The tree, filled at first use, and the records a listing of it gives.
class Tree {
 public:
  static Tree& Instance() {
    static Tree tree;
    return tree;
  }
  const std::string& Root() const { return g_root.Path(); }
  const std::vector<qv::FindData>& Records() const { return m_Records; }

 private:
  Tree() {
    std::fprintf(stderr, "tree of %d files in %s (%s)\n", kStorageFolders * kStorageFilesPerFolder,
                 Root().c_str(),
                 g_root.IsTmpfs() ? "tmpfs" : "no tmpfs could be mounted: scratch folder");
    for (int d = 0; d < kStorageFolders; ++d) {
      const std::string folder = Root() + "/folder_" + std::to_string(d);
      mkdir(folder.c_str(), 0700);
      for (int f = 0; f < kStorageFilesPerFolder; ++f) {
        const std::string file = folder + "/Document " + std::to_string(f) + ".TXT";
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        if (fd < 0 || ftruncate(fd, f % 4096) != 0) std::abort();
        close(fd);
      }
    }
    List(Root(), m_Records);
  }

  // What a listing hands the characteristics: one record per entry.
  static void List(const std::string& path, std::vector<qv::FindData>& records) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat status {};
      if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      qv::FindData record;
      record.cFileName = name;
      record.dwFileAttributes = S_ISDIR(status.st_mode) ? qv::kFileAttributeDirectory : 0x20;
      record.nFileSizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(status.st_size) >> 32);
      record.nFileSizeLow = static_cast<uint32_t>(status.st_size);
      record.ftLastWriteTime = qv::kUnixEpochAsFileTime +
                               static_cast<uint64_t>(status.st_mtim.tv_sec) * 10'000'000 +
                               static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100;
      records.push_back(std::move(record));
      if (S_ISDIR(status.st_mode)) List(path + "/" + name, records);
    }
    closedir(folder);
  }

  std::vector<qv::FindData> m_Records;
};

// find's own work: walking, status and formatting; its output goes to /dev/null.
void BM_FindPrintf(benchmark::State& state) {
  const std::string root = Tree::Instance().Root();
  double childSeconds = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* arguments[] = {"find", root.c_str(), "-printf", "%f %s %T@\n", nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "find", &actions, nullptr, const_cast<char**>(arguments), environ) !=
        0)
      state.SkipWithError("find cannot be started");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    childSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // find's own processor time, which the loaded machine's wall time blurs.
  state.counters["find_cpu_ms"] =
      benchmark::Counter(childSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(Tree::Instance().Records().size()));
}

// The characteristics of every entry from its record, with its item ID and
// the typed getters the sync model reads.
void BM_CharacteristicsFromFindRecords(benchmark::State& state) {
  const std::vector<qv::FindData>& records = Tree::Instance().Records();
  for (auto _ : state) {
    for (const qv::FindData& record : records) {
      qv::CSyncFileSystemItemCharacteristics* created = nullptr;
      qv::CSyncFileSystemItemCharacteristics::CreateInstance(&created);
      const qv::ComPtr<qv::CSyncFileSystemItemCharacteristics> item(created);
      item->InitializeFromFindData(record);
      CID id;
      item->GetAttrubuteID(&id);
      uint64_t size = 0, time = 0;
      qv::ISyncAttribute* value = nullptr;
      item->GetSize(&value);
      qv::QueryAs<qv::ISyncNumberAttribute>(qv::ComPtr<qv::ISyncAttribute>::Adopt(value))
          ->Get(&size);
      qv::GetLastModificationFileTime(item.Get(), &time);
      int32_t folder = 0;
      item->IsCollection(&folder);
      item->GetName(&value);
      value->Release();
      benchmark::DoNotOptimize(id);
      benchmark::DoNotOptimize(size + time + static_cast<uint64_t>(folder));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}

}  // namespace

BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharacteristicsFromFindRecords)->Unit(benchmark::kMillisecond);
