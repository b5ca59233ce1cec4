// An analysis-only run (COMMAND_ANALYZE) of a job over two folders of 20,000
// files in 1,000 folders after a first run left them alike, 1 % of the files
// changed on each side since: from the command to every item analysed,
// sessions opened, state files read, both trees listed and every item
// decided. Per item controller of the run, its counter "peak_per_item" is
// the peak resident size while the run holds its items less the size before
// the run (the largest of the iterations: a later one reuses what the
// earlier freed), and "heap_per_item" the heap in use then less before.
// Compare with BM_RsyncBothWays, rsync's dry run of the same pair in both
// directions, in the same run. BM_ResyncUnchangedTwoFolders times what every
// run of a job whose folders rest costs: a whole synchronisation of a pair
// the last run left alike, its state files read and written again.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/LocalDriveTree.h"
#include "bench/RunTool.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"

namespace {

using qv::bench::ChangedIn;
using qv::bench::kFilesPerFolder;
using qv::bench::kFolders;
using qv::bench::LocalTree;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  int64_t kibibytes = 0;
  std::string unit;
  while (status >> name) {
    if (name == field + ":") {
      status >> kibibytes >> unit;
      return kibibytes * 1024;
    }
    std::getline(status, unit);
  }
  return 0;
}

// The peak resident size starts again from the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// L is the bench tree, R a copy of it, synchronised once, which left both
// folders alike and their states written.
struct AlikePair {
  explicit AlikePair(const char* name) {
    const LocalTree& tree = LocalTree::Instance();
    left = tree.Target((std::string(name) + "-L").c_str());
    right = tree.Target((std::string(name) + "-R").c_str());
    qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), left.c_str()});
    qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), right.c_str()});
    const qv::test::EnglishTexts texts;
    qv::test::FolderRun run({left, right});
    run.IgnoreWarnings();
    if (run.Synchronise(std::chrono::seconds(600)) != qv::test::RunEnd::kFinished) std::abort();
  }
  std::string left, right;
};

// An alike pair, then the files above changed on each side.
class TreePair : public AlikePair {
 public:
  static TreePair& Instance() {
    static TreePair pair;
    return pair;
  }

 private:
  TreePair() : AlikePair("pair") {
    for (int index = 0; index < kFolders * kFilesPerFolder; ++index)
      for (int side : {0, 1})
        if (ChangedIn(side, index)) {
          const std::string file = (side == 0 ? left : right) + "/" +
                                   LocalTree::FolderName(index / kFilesPerFolder) + "/" +
                                   LocalTree::FileName(index % kFilesPerFolder);
          const timeval later[2] = {{1'900'000'000, 0}, {1'900'000'000, 0}};
          if (truncate(file.c_str(), 10'001) != 0 || utimes(file.c_str(), later) != 0) std::abort();
        }
  }
};

void BM_AnalyseTwoFolders(benchmark::State& state) {
  const TreePair& pair = TreePair::Instance();
  const qv::test::EnglishTexts texts;
  const ScopedErrorContext errors;
  // The root, its folders and their files; the job's own folder beside them
  // may count too.
  const uint64_t expected = 1 + kFolders + kFolders * kFilesPerFolder;
  int64_t peakPerItem = 0, heapPerItem = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // An analysis stores nothing, so each iteration analyses the same change.
    auto run = std::make_unique<qv::test::FolderRun>(std::vector{pair.left, pair.right});
    run->IgnoreWarnings();
    ResetPeak();
    const int64_t idle = StatusBytes("VmRSS");
    const auto heap = static_cast<int64_t>(mallinfo2().uordblks);
    state.ResumeTiming();

    if (run->Analyse(expected, std::chrono::seconds(300)) != qv::test::RunEnd::kFinished)
      std::abort();

    state.PauseTiming();
    const uint64_t items = run->job->ItemConditionCounters()[qv::job::kExists];
    if (items < expected || errors.HasError()) std::abort();
    const auto count = static_cast<int64_t>(items);
    peakPerItem = std::max(peakPerItem, (StatusBytes("VmHWM") - idle) / count);
    heapPerItem = (static_cast<int64_t>(mallinfo2().uordblks) - heap) / count;
    run.reset();
    state.ResumeTiming();
  }
  state.counters["peak_per_item"] = static_cast<double>(peakPerItem);
  state.counters["heap_per_item"] = static_cast<double>(heapPerItem);
}
BENCHMARK(BM_AnalyseTwoFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResyncUnchangedTwoFolders(benchmark::State& state) {
  static const AlikePair pair("rest");
  const qv::test::EnglishTexts texts;
  const ScopedErrorContext errors;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<qv::test::FolderRun>(std::vector{pair.left, pair.right});
    run->IgnoreWarnings();
    state.ResumeTiming();

    if (run->Synchronise(std::chrono::seconds(300)) != qv::test::RunEnd::kFinished) std::abort();

    state.PauseTiming();
    if (errors.HasError() || run->AnyLineHas("Copying")) std::abort();
    run.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ResyncUnchangedTwoFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The itemised dry run (-i) names each changed item and what changed, as the
// analysis decides every item; the plain dry run would only list names.
void BM_RsyncBothWays(benchmark::State& state) {
  const TreePair& pair = TreePair::Instance();
  const std::string left = pair.left + "/", right = pair.right + "/";
  for (auto _ : state)
    state.SetIterationTime(qv::bench::RunTool({"rsync", "-ain", left.c_str(), right.c_str()}) +
                           qv::bench::RunTool({"rsync", "-ain", right.c_str(), left.c_str()}));
}
BENCHMARK(BM_RsyncBothWays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
