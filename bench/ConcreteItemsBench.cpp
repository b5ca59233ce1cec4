// Preparing the local drive benchmarks' tree (20,000 files in 1,000 folders)
// as one job's tree: the root and every folder read on the job's worker, every
// file taken from its folder's listing. Compare with BM_ScanFindFirstItem and
// BM_ScanFindPrintf, the plain listing and find, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/LocalDriveTree.h"
#include "tests/engine/ConcreteTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::bench::LocalTree;

void BM_PrepareTreeFromListings(benchmark::State& state) {
  const qv::test::ScopedTraceMessages trace;
  for (auto _ : state) {
    state.PauseTiming();
    auto job = std::make_unique<qv::test::TreeJob>(LocalTree::Instance().Source());
    if (!job->OpenSession()) std::abort();
    std::vector<CSlnDoItemSync*> folders, files;
    for (int d = 0; d < qv::bench::kFolders; ++d) {
      CSlnDoItemSync* folder = job->Item(LocalTree::FolderName(d));
      folders.push_back(folder);
      for (int f = 0; f < qv::bench::kFilesPerFolder; ++f)
        files.push_back(job->Item(LocalTree::FileName(f), folder));
    }
    for (CSlnDoItemSync* item : folders) job->Copy(item);
    for (CSlnDoItemSync* item : files) job->Copy(item);
    state.ResumeTiming();

    if (!job->Prepare(job->rootItem.Peek()) || !job->PrepareAll(folders) || !job->PrepareAll(files))
      std::abort();

    state.PauseTiming();
    for (CSlnDoItemSync* item : files)
      if (job->Copy(item)->m_SyncItemCharacteristicsPtr->IsMissing()) std::abort();
    job.reset();
    state.ResumeTiming();
  }
  state.counters["items"] =
      static_cast<double>(qv::bench::kFolders * (qv::bench::kFilesPerFolder + 1));
}
BENCHMARK(BM_PrepareTreeFromListings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
