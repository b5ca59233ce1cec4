// A ZIP archive of 2,000 entries, 200 MB in all, listed into the entry list
// and saved after one changed entry, beside 7zz listing it and updating the
// entry in it (then syncing the archive, as the save flushes its new file).
// Everything runs in a scratch folder under TMPDIR; after the first round
// the page cache holds the archive.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "storage/zip/ArchiveObject.h"

extern char** environ;

namespace {

constexpr int kEntries = 2000;
constexpr size_t kEntrySize = 100'000;
// The entry's name in the archive and also its path below Folder(). It has to be one of the names
// the constructor makes, here the one for i = 7.
constexpr char kChanged[] = "src/f0007.bin";

// Runs a program in the given folder and waits for it. True only if it started and ended normally
// with code 0.
bool Run(std::vector<std::string> words, const std::string& folder) {
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes folder before the program starts, so "archive.zip" and "src" can be given as
  // relative names while the benchmark's own working folder stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Only standard output is dropped; what the program writes to standard error still shows.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const bool started =
      posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order matters: waitpid is reached only if a child was started, and status is read only
  // once waitpid has filled it.
  return started && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Holds the scratch folder, the source files and the archive that all four benchmarks share, made
// at first use and removed at exit.
class ScratchArchive {
 public:
  static ScratchArchive& Instance() {
    static ScratchArchive archive;
    return archive;
  }
  ~ScratchArchive() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }
  std::string Archive() const { return folder_ + "/archive.zip"; }
  std::string Changed() const { return folder_ + "/" + kChanged; }

 private:
  ScratchArchive() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-zipbench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    std::filesystem::create_directory(folder_ + "/src");
    // Random bytes: the archive keeps its 200 MB, as stored entries.
    std::mt19937_64 random(11);
    // 100,000 / 8 = 12,500 words fill an entry exactly. kEntrySize must stay a multiple of 8, or
    // the write below would read past the end of the vector.
    std::vector<uint64_t> bytes(kEntrySize / sizeof(uint64_t));
    for (int i = 0; i < kEntries; ++i) {
      for (uint64_t& word : bytes) word = random();
      char name[32];
      // Four digits with leading zeros: i = 7 gives "/src/f0007.bin", the last "/src/f1999.bin".
      std::snprintf(name, sizeof name, "/src/f%04d.bin", i);
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // well before 7zz reads it.
      std::ofstream(folder_ + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), kEntrySize);
    }
    // Given the relative name "src", 7zz stores entries as "src/f0007.bin", the form that kChanged
    // and GetFirstChild("src") rely on.
    if (!Run({"7zz", "a", "-tzip", "-mx1", "archive.zip", "src"}, folder_)) std::abort();
    std::fprintf(stderr, "%d entries, %ju bytes in %s\n", kEntries,
                 static_cast<uintmax_t>(std::filesystem::file_size(Archive())), folder_.c_str());
  }
  std::string folder_;
};

void BM_ReadArchiveListing(benchmark::State& state) {
  const ScratchArchive& archive = ScratchArchive::Instance();
  for (auto _ : state) {
    // Handler and list are new in each round, so nothing read earlier is reused and the whole
    // listing is parsed again.
    qv::ZipArchiveHandler handler;
    qv::CArchiveObject list;
    if (qv::CreateZipArchiveHandler(handler) != qv::S_OK ||
        list.ReadArchive(handler, archive.Archive()) != qv::S_OK) {
      state.SkipWithError("the archive cannot be read");
      break;
    }
    size_t listed = 0;
    for (auto position = list.GetFirstChild("src"); position; list.GetNextChild(position)) ++listed;
    // Keeps the compiler from dropping the count, whose value is not used otherwise.
    benchmark::DoNotOptimize(listed);
  }
}

void BM_7zzList(benchmark::State& state) {
  const ScratchArchive& archive = ScratchArchive::Instance();
  for (auto _ : state) {
    if (!Run({"7zz", "l", archive.Archive()}, archive.Folder()))
      state.SkipWithError("7zz l failed");
  }
}

// Bumps the changed file's time, so that 7zz u takes it as newer each round.
void Touch(const std::string& path, int round) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + round, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void BM_UpdateArchiveOneChanged(benchmark::State& state) {
  const ScratchArchive& archive = ScratchArchive::Instance();
  // Saving goes to a second file, so archive.zip stays as it was and each round starts from the
  // same input.
  const std::string saved = archive.Folder() + "/saved.zip";
  for (auto _ : state) {
    qv::ZipArchiveHandler handler;
    qv::CArchiveObject list;
    // The steps depend on each other in this order: the archive is read, the one entry is put in
    // from disk, then the list is saved. The first failure ends the benchmark.
    if (qv::CreateZipArchiveHandler(handler) != qv::S_OK ||
        list.ReadArchive(handler, archive.Archive()) != qv::S_OK ||
        !list.AddFile(kChanged, archive.Changed(), kEntrySize, 0x20, 0) ||
        list.UpdateArchive(handler, saved, "", 0, 0, 0, nullptr, nullptr) != qv::S_OK) {
      state.SkipWithError("the archive cannot be saved");
      break;
    }
  }
  // Reports no error if the file is missing, as it may be when the first round failed.
  std::filesystem::remove(saved);
}

void BM_7zzUpdateOneChangedThenSync(benchmark::State& state) {
  const ScratchArchive& archive = ScratchArchive::Instance();
  int round = 0;
  for (auto _ : state) {
    Touch(archive.Changed(), ++round);
    // Works on archive.zip itself, unlike the benchmark above, and syncs it only if the update
    // succeeded.
    if (!Run({"7zz", "u", "-tzip", "-mx1", "archive.zip", kChanged}, archive.Folder()) ||
        !Run({"sync", "archive.zip"}, archive.Folder())) {
      state.SkipWithError("7zz u failed");
    }
  }
}

}  // namespace

BENCHMARK(BM_ReadArchiveListing)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_7zzList)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateArchiveOneChanged)->Unit(benchmark::kMillisecond)->Iterations(5);
// Registered last, as it is the one benchmark that writes to the shared archive; in the default
// order the others have read it by then.
BENCHMARK(BM_7zzUpdateOneChangedThenSync)->Unit(benchmark::kMillisecond)->Iterations(5);
