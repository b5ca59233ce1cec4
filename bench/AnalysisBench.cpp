// An analysis-only run (COMMAND_ANALYZE) of a job over two identical trees of
// 20,000 files in 1,000 folders, each a `cp -a` copy of the bench tree: from
// the command to every item analysed, sessions opened, metadata read, both
// trees listed and every item decided. Per item controller of the run, its
// counter "peak_per_item" is the peak resident size while the run holds its
// items less the size before the run (the largest of the iterations: a later
// one reuses what the earlier freed), and "heap_per_item" the heap in use
// then less before. Compare with BM_RsyncDryRunBothWays,
// `rsync -an` of the same pair in both directions, in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/LocalDriveTree.h"
#include "bench/RunTool.h"
#include "engine/job/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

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

void CopyTree(const std::string& into) {
  const std::string from = LocalTree::Instance().Source() + "/.";
  qv::bench::RunTool({"cp", "-a", from.c_str(), into.c_str()});
}

void BM_AnalyseTwoFolders(benchmark::State& state) {
  const qv::test::ScopedTraceMessages trace;
  const ScopedErrorContext errors;
  // One job over one pair for every iteration: an analysis stores nothing,
  // so each iteration analyses the same two trees afresh.
  qv::test::FolderRun run;
  CopyTree(run.Folder(0));
  CopyTree(run.Folder(1));
  const uint64_t expected = qv::bench::kFolders * (qv::bench::kFilesPerFolder + 1) + 1;
  int64_t peakPerItem = 0, heapPerItem = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    const int64_t idle = StatusBytes("VmRSS");
    const auto heap = static_cast<int64_t>(mallinfo2().uordblks);
    state.ResumeTiming();

    if (!run.Run(COMMAND_ANALYZE)) std::abort();

    state.PauseTiming();
    const uint64_t items = run.job->ItemConditionCounters()[qv::job::kExists];
    if (items != expected || errors.HasError()) std::abort();
    const auto count = static_cast<int64_t>(items);
    peakPerItem = std::max(peakPerItem, (StatusBytes("VmHWM") - idle) / count);
    heapPerItem = (static_cast<int64_t>(mallinfo2().uordblks) - heap) / count;
    // The analysis holds its sessions open until a stop closes them.
    run.Command(COMMAND_STOP);
    if (!run.WaitUntilIdle()) std::abort();
    state.ResumeTiming();
  }
  state.counters["peak_per_item"] = static_cast<double>(peakPerItem);
  state.counters["heap_per_item"] = static_cast<double>(heapPerItem);
}
BENCHMARK(BM_AnalyseTwoFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pair of trees as rsync's dry run sees it, both ways.
void BM_RsyncDryRunBothWays(benchmark::State& state) {
  const LocalTree& tree = LocalTree::Instance();
  const std::string left = tree.Target("analysis-L"), right = tree.Target("analysis-R");
  qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), left.c_str()});
  qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), right.c_str()});
  const std::string from = left + "/", to = right + "/";
  for (auto _ : state)
    state.SetIterationTime(qv::bench::RunTool({"rsync", "-an", from.c_str(), to.c_str()}) +
                           qv::bench::RunTool({"rsync", "-an", to.c_str(), from.c_str()}));
}
BENCHMARK(BM_RsyncDryRunBothWays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
