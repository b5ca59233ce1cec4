// Copies between local folders by the folder-creation and copy operations,
// their tasks run by the worker pool and their completions by the message
// loop, beside cp -a of the same folder in the same run: a tree of 10,000
// files of 1 KiB in 100 folders, and four files of 256 MiB. The sources are
// made once per run in a scratch folder under TMPDIR; the timed part of an
// operations run lists the source folders, plans and runs the operations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/RunTool.h"
#include "engine/operations/CopyOperation.h"
#include "engine/operations/FolderOperations.h"
#include "tests/engine/ItemOperationTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using qv::bench::RunTool;

constexpr int kSmallFolders = 100;
constexpr int kSmallFilesPerFolder = 100;
constexpr size_t kSmallFileSize = 1024;
constexpr int kLargeFiles = 4;
constexpr size_t kLargeFileSize = size_t{256} << 20;

void WriteBytes(const std::string& path, const std::string& block, size_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
  if (fd < 0) std::abort();
  for (size_t written = 0; written < size; written += block.size())
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
  close(fd);
}

class SourceTrees {
 public:
  static SourceTrees& Instance() {
    static SourceTrees trees;
    return trees;
  }
  ~SourceTrees() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Base, ignored);
  }
  std::string Small() const { return m_Base + "/small"; }
  std::string Large() const { return m_Base + "/large"; }
  // An empty target folder of that name.
  std::string Target(const char* name) const {
    const std::string target = m_Base + "/" + name;
    std::filesystem::remove_all(target);
    return target;
  }

 private:
  SourceTrees() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-itemops-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_Base = pattern;
    mkdir(Small().c_str(), 0755);
    const std::string small(kSmallFileSize, 's');
    for (int d = 0; d < kSmallFolders; ++d) {
      const std::string folder = Small() + "/folder " + std::to_string(d);
      mkdir(folder.c_str(), 0755);
      for (int f = 0; f < kSmallFilesPerFolder; ++f)
        WriteBytes(folder + "/file " + std::to_string(f) + ".dat", small, small.size());
    }
    // Bytes that no file system stores in less room than they take.
    mkdir(Large().c_str(), 0755);
    std::string block(size_t{1} << 20, '\0');
    std::mt19937_64 random(11);
    for (char& byte : block) byte = static_cast<char>(random());
    for (int f = 0; f < kLargeFiles; ++f)
      WriteBytes(Large() + "/large " + std::to_string(f) + ".bin", block, kLargeFileSize);
  }
  std::string m_Base;
};

// Copies the source folder into the new target folder as a job would: each
// folder made by a folder creation, then each file by a copy, all started at
// once on the job's lane of the pool.
void CopyWithOperations(const std::string& source, const std::string& target) {
  mkdir(target.c_str(), 0755);
  qv::test::ItemJob job;
  const size_t from = job.AddDriveSideAt(source);
  const size_t to = job.AddDriveSideAt(target);
  std::vector<CTTPtr<CSlnSystemOperation>> running;
  const auto start = [&](CSlnSystemOperation* operation) {
    running.emplace_back(operation);
    job.Start(operation);
  };
  const auto copyFile = [&](CSlnDoItemSync* item) {
    CTTPtr<CSlnCopyItem> copy = job.New<CSlnCopyItem>();
    CSlnConcreteItem* destination = job.Copy(item, to);
    destination->CreateMissingCharacteristics();
    if (!copy->Initialize(destination, job.Copy(item, from))) std::abort();
    start(copy.Peek());
  };
  const auto allDone = [&] {
    for (const auto& operation : running)
      if (operation.Peek()->CurrentState() != CSlnBase::kOperationDone) return false;
    return true;
  };

  std::vector<std::pair<std::string, CSlnDoItemSync*>> folders;
  for (const auto& [name, item] : job.DescribeFolder(from, "", nullptr)) {
    CSlnConcreteItem* copy = job.Copy(item, from);
    if (copy->m_SyncItemCharacteristicsPtr->GetCanHaveChildrenState() == 0) {
      copyFile(item);
      continue;
    }
    CTTPtr<CSlnCreateCollection> create = job.New<CSlnCreateCollection>();
    CSlnConcreteItem* destination = job.Copy(item, to);
    destination->CreateMissingCharacteristics();
    if (!create->Initialize(destination, copy)) std::abort();
    start(create.Peek());
    folders.emplace_back(name, item);
  }
  // A file's place in its folder is known once the folder is there.
  if (!PumpUntil(allDone, std::chrono::minutes(5))) std::abort();
  for (const auto& [name, folder] : folders)
    for (const auto& [fileName, item] : job.DescribeFolder(from, name, folder)) copyFile(item);
  if (!PumpUntil(allDone, std::chrono::minutes(5))) std::abort();
}

void BM_SmallFilesByOperations(benchmark::State& state) {
  const SourceTrees& trees = SourceTrees::Instance();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = trees.Target("small-operations");
    state.ResumeTiming();
    CopyWithOperations(trees.Small(), target);
  }
  state.SetItemsProcessed(state.iterations() * kSmallFolders * kSmallFilesPerFolder);
}
BENCHMARK(BM_SmallFilesByOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SmallFilesByCpArchive(benchmark::State& state) {
  const SourceTrees& trees = SourceTrees::Instance();
  for (auto _ : state) {
    const std::string target = trees.Target("small-cp");
    state.SetIterationTime(RunTool({"cp", "-a", trees.Small().c_str(), target.c_str()}));
  }
  state.SetItemsProcessed(state.iterations() * kSmallFolders * kSmallFilesPerFolder);
}
BENCHMARK(BM_SmallFilesByCpArchive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LargeFilesByOperations(benchmark::State& state) {
  const SourceTrees& trees = SourceTrees::Instance();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = trees.Target("large-operations");
    state.ResumeTiming();
    CopyWithOperations(trees.Large(), target);
  }
  state.SetBytesProcessed(state.iterations() * kLargeFiles * static_cast<int64_t>(kLargeFileSize));
}
BENCHMARK(BM_LargeFilesByOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LargeFilesByCpArchive(benchmark::State& state) {
  const SourceTrees& trees = SourceTrees::Instance();
  for (auto _ : state) {
    const std::string target = trees.Target("large-cp");
    state.SetIterationTime(RunTool({"cp", "-a", trees.Large().c_str(), target.c_str()}));
  }
  state.SetBytesProcessed(state.iterations() * kLargeFiles * static_cast<int64_t>(kLargeFileSize));
}
BENCHMARK(BM_LargeFilesByCpArchive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
