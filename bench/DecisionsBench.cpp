// The decisions alone of an analysis over two folders of 20,000 files in
// 1,000 folders, 1 % of the files changed on each side since the last run:
// every item's comparison, winner, final winner, warnings and plan, on
// states set in memory. BM_AnalyseTwoFolders (AnalysisBench) measures the
// whole analysis of the same change on real folders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/LocalDriveTree.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/decisions/DecisionTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::bench::ChangedIn;
using qv::bench::kFilesPerFolder;
using qv::bench::kFolders;
using qv::bench::LocalTree;
using qv::test::DecisionJob;
using qv::test::kSecond;
using qv::test::kSomeTime;

void BM_DecideTwoFolders(benchmark::State& state) {
  const qv::test::ScopedTraceMessages trace;
  for (auto _ : state) {
    state.PauseTiming();
    const ScopedErrorContext errors;
    auto job = std::make_unique<DecisionJob>();
    job->SetWarningRule(kWarningImportantFile, qv::kWarningIgnore);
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

}  // namespace
