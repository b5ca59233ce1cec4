// The find window's search ("M_Find") over a job whose last run saw 100,000
// items: 100,000 files in 1,000 folders in one folder of the job, the other
// empty, so that the run left a message for every item. A search copies
// the form into the job's criterion and fills the job's find view from its
// messages; the mask matches a tenth of the files. Compare with
// BM_FindByName, `find -name` over the same tree for the same mask, in the
// same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/RunTool.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AppSettings.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "ui/options/FindSyncItemHandle.h"

namespace {

constexpr int kSearchedFolders = 1000;
constexpr int kSearchedFilesPerFolder = 100;
constexpr char kSearchedMask[] = "*7.txt";
constexpr int64_t kSearchedMatching = kSearchedFolders * kSearchedFilesPerFolder / 10;

// The tree, the job that ran over it and its find window, made once.
class SearchedJob {
 public:
  static SearchedJob& Instance() {
    static SearchedJob job;
    return job;
  }
  ~SearchedJob() {
    window.Release();
    run.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  std::string base, left;
  CTTPtr<CAppSettings> settings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  qv::test::ScopedAppSettings settingsSource{settings.Peek()};
  std::unique_ptr<qv::test::FolderRun> run;
  CSPtr asking{new CStdFunc()};
  CTTPtr<CFindSyncItemHandle> window;

 private:
  SearchedJob() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-find-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    base = pattern;
    left = base + "/left";
    mkdir(left.c_str(), 0755);
    mkdir((base + "/right").c_str(), 0755);
    for (int d = 0; d < kSearchedFolders; ++d) {
      const std::string folder = left + "/folder " + std::to_string(d);
      mkdir(folder.c_str(), 0755);
      for (int f = 0; f < kSearchedFilesPerFolder; ++f) {
        const std::string file = folder + "/item " + std::to_string(f) + ".txt";
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0) std::abort();
        close(fd);
      }
    }
    const qv::test::EnglishTexts texts;
    run = std::make_unique<qv::test::FolderRun>(std::vector<std::string>{left, base + "/right"});
    run->IgnoreWarnings();
    if (run->Synchronise(std::chrono::seconds(3600)) != qv::test::RunEnd::kFinished) std::abort();
    window = CTTPtr<CFindSyncItemHandle>(CreateObjectByClassKey(CFindSyncItemHandle::ClassKey()));
    Invoke2(window.Peek(), M_CreateCWnd, PR_Def, DaValue(CSPtr(run->job.Peek())), PR_Sender,
            DaValue(asking));
    COptionNode* mask = qv::OptionNodeOf(InvokeGet(window.Peek(), M_GetOptionTreeRoot));
    if (!mask) std::abort();
    mask->SetValue(kSearchedMask);
  }
};

int64_t FoundCount(SearchedJob& job) {
  const auto* view = dynamic_cast<CUserMessagesOrderMap*>(job.run->job->m_FindMessagesOrderPtr.Get());
  return view ? view->GetCount() : -1;
}

void BM_FindWindowSearch(benchmark::State& state) {
  SearchedJob& job = SearchedJob::Instance();
  const ScopedErrorContext errors;
  for (auto _ : state) {
    InvokeNoParams(job.window.Peek(), M_Find);
    state.PauseTiming();
    if (FoundCount(job) != kSearchedMatching || errors.HasError()) std::abort();
    InvokeNoParams(job.window.Peek(), M_ClearResult);
    state.ResumeTiming();
  }
  state.counters["items"] = kSearchedFolders * kSearchedFilesPerFolder;
  state.counters["found"] = static_cast<double>(kSearchedMatching);
}
BENCHMARK(BM_FindWindowSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindByName(benchmark::State& state) {
  const SearchedJob& job = SearchedJob::Instance();
  for (auto _ : state)
    state.SetIterationTime(qv::bench::RunTool({"find", job.left.c_str(), "-name", kSearchedMask}));
}
BENCHMARK(BM_FindByName)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
