// An analysis over two folders of 20,000 files in 1,000 folders, 1 % of the
// files changed on each side since the last run: BM_AnalyseTwoFolders runs
// the whole job's analysis on the real folders (sessions, state files,
// listings and decisions), BM_DecideTwoFolders the decisions alone (every
// item's comparison, winner, final winner, warnings and plan) on states set
// in memory. Compare with BM_RsyncBothWays, rsync's dry run of the same pair
// in both directions, in the same run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <memory>
#include <vector>

#include "bench/LocalDriveTree.h"
#include "bench/RunTool.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/decisions/DecisionTestSupport.h"
#include "tests/engine/decisions/FolderPairRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::bench::kFilesPerFolder;
using qv::bench::kFolders;
using qv::bench::LocalTree;
using qv::test::DecisionJob;
using qv::test::kSecond;
using qv::test::kSomeTime;

// Every hundredth file changed in L, every hundredth from the fiftieth on in R.
bool ChangedIn(int side, int index) { return index % 100 == (side == 0 ? 0 : 50); }

void BM_DecideTwoFolders(benchmark::State& state) {
  const qv::test::ScopedTraceMessages trace;
  for (auto _ : state) {
    state.PauseTiming();
    const ScopedErrorContext errors;
    auto job = std::make_unique<DecisionJob>();
    job->SetWarningRule(qv::kWarningImportant, qv::kWarningIgnore);
    std::vector<CSlnDoItemSync*> folders, files;
    for (int d = 0; d < kFolders; ++d) {
      CSlnDoItemSync* folder = job->Item(LocalTree::FolderName(d));
      for (int side : {0, 1}) job->Unchanged(folder, side, DecisionJob::Dir());
      folders.push_back(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        CSlnDoItemSync* file = job->Item(LocalTree::FileName(f), folder);
        const int index = d * kFilesPerFolder + f;
        for (int side : {0, 1}) {
          if (ChangedIn(side, index)) {
            job->Stored(file, side, DecisionJob::File(10'000, kSomeTime));
            job->Now(file, side, DecisionJob::File(10'001, kSomeTime + 60 * kSecond));
          } else {
            job->Unchanged(file, side, DecisionJob::File(10'000, kSomeTime));
          }
        }
        files.push_back(file);
      }
    }
    state.ResumeTiming();

    const auto decide = [](CSlnDoItemSync* item) {
      qv::RecalculateProperWinnerAndUpdate(*item);
      qv::CheckUpWarnings(*item);
      item->SetCurrentState(768);
    };
    decide(job->rootItem.Peek());
    for (CSlnDoItemSync* folder : folders) decide(folder);
    for (CSlnDoItemSync* file : files) decide(file);

    state.PauseTiming();
    size_t planned = 0;
    for (CSlnDoItemSync* file : files) planned += job->Plan(file).size();
    if (planned != 2 * kFolders * kFilesPerFolder / 100 || errors.HasError()) std::abort();
    job.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DecideTwoFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pair as rsync sees it: L is the bench tree, R a copy of it; the same
// files changed on each side as above.
class TreePair {
 public:
  static TreePair& Instance() {
    static TreePair pair;
    return pair;
  }
  std::string left, right;

 private:
  TreePair() {
    const LocalTree& tree = LocalTree::Instance();
    left = tree.Target("pair-L");
    right = tree.Target("pair-R");
    qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), left.c_str()});
    qv::bench::RunTool({"cp", "-a", tree.Source().c_str(), right.c_str()});
    // The last run, which left both folders alike and their states written.
    {
      const qv::test::EnglishTexts texts;
      qv::test::FolderPairRun run(left, right);
      if (run.Synchronise(std::chrono::seconds(600)) != qv::test::RunEnd::kFinished) std::abort();
    }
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
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<qv::test::FolderPairRun>(pair.left, pair.right);
    state.ResumeTiming();
    // The root, its folders and their files.
    const uint64_t items = 1 + kFolders + kFolders * kFilesPerFolder;
    if (run->Analyse(items, std::chrono::seconds(300)) != qv::test::RunEnd::kFinished) std::abort();
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AnalyseTwoFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RsyncBothWays(benchmark::State& state) {
  const TreePair& pair = TreePair::Instance();
  const std::string left = pair.left + "/", right = pair.right + "/";
  for (auto _ : state)
    state.SetIterationTime(qv::bench::RunTool({"rsync", "-ain", left.c_str(), right.c_str()}) +
                           qv::bench::RunTool({"rsync", "-ain", right.c_str(), left.c_str()}));
}
BENCHMARK(BM_RsyncBothWays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
