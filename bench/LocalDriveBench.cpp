// The fixed-drive backend over a tree of 20,000 files of 10,000 bytes in
// 1,000 folders (200 MB) in a scratch folder under TMPDIR: the whole tree
// listed through FindFirstItem/FindNextItem beside find printing size, time
// and path of the same entries, and copied through CopyItem (folders through
// CreateCollection) beside cp -a, all in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "bench/BackendBench.h"
#include "bench/LocalDriveTree.h"
#include "bench/RunTool.h"
#include "platform/ComPtr.h"
#include "storage/backend/BackendFactory.h"

namespace {

using qv::bench::ChildPath;
using qv::bench::LocalTree;
using qv::bench::OpenDrive;
using qv::bench::RunTool;

// Lists the folder and everything below it; `onItem` sees each entry.
template <class OnItem>
void Walk(qv::ISyncPhysicalSystem* drive, qv::ISyncPathAttribute* folder, OnItem&& onItem) {
  // Each level of the recursion keeps its own search handle, so a folder's search stays open while
  // the folders below it are walked.
  qv::SyncFindHandle handle = nullptr;
  qv::ComPtr<qv::ISyncItemCharacteristics> item;
  drive->FindFirstItem(folder, &handle, item.Out());
  // An empty item is what ends the loop, so an empty folder never reaches onItem.
  while (item) {
    int32_t collection = 0;
    item->IsCollection(&collection);
    qv::ComPtr<qv::ISyncPathAttribute> location;
    item->GetLocation(location.Out());
    onItem(item.Get(), location.Get(), collection != 0);
    // The entry has already gone to onItem when the recursion starts, so a folder is seen before
    // its contents. BM_CopyItemTree depends on that order to have the target folder ready for its
    // files.
    if (collection) Walk(drive, location.Get(), onItem);
    item.Reset();
    drive->FindNextItem(&handle, item.Out());
  }
  if (handle) drive->FindCloseItem(handle);
}

// The drive is opened and its root fetched before the loop, so an iteration times the walk alone.
void BM_ScanFindFirstItem(benchmark::State& state) {
  const auto drive = OpenDrive(LocalTree::Instance().Source());
  qv::ComPtr<qv::ISyncPathAttribute> root;
  drive->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
  for (auto _ : state) {
    int64_t entries = 0;
    Walk(drive.Get(), root.Get(),
         [&](qv::ISyncItemCharacteristics*, qv::ISyncPathAttribute*, bool) { ++entries; });
    benchmark::DoNotOptimize(entries);
  }
  drive->CloseSession(1);
}
BENCHMARK(BM_ScanFindFirstItem)->Unit(benchmark::kMillisecond)->UseRealTime();

// RunTool drops find's output, but find still has to read the size and time of each entry to
// format them. The time set includes starting the process.
void BM_ScanFindPrintf(benchmark::State& state) {
  const std::string root = LocalTree::Instance().Source();
  for (auto _ : state)
    state.SetIterationTime(RunTool({"find", root.c_str(), "-printf", "%s %T@ %p\n"}));
}
BENCHMARK(BM_ScanFindPrintf)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CopyItemTree(benchmark::State& state) {
  const LocalTree& tree = LocalTree::Instance();
  const std::string target = tree.Target("copy");
  for (auto _ : state) {
    // Clearing the old target, opening both drives and fetching their roots stay untimed. Closing
    // the two sessions is timed, as it comes after ResumeTiming.
    state.PauseTiming();
    std::filesystem::remove_all(target);
    mkdir(target.c_str(), 0755);
    const auto from = OpenDrive(tree.Source());
    const auto to = OpenDrive(target);
    qv::ComPtr<qv::ISyncPathAttribute> fromRoot, toRoot;
    from->GetSpecialPath(qv::kSpecialPathRoot, fromRoot.Out());
    to->GetSpecialPath(qv::kSpecialPathRoot, toRoot.Out());
    state.ResumeTiming();
    // The target path of each source entry, by the source entry's parent.
    std::vector<std::pair<qv::ISyncPathAttribute*, qv::ComPtr<qv::ISyncPathAttribute>>> folders{
        {fromRoot.Get(), toRoot}};
    Walk(from.Get(), fromRoot.Get(),
         [&](qv::ISyncItemCharacteristics* item, qv::ISyncPathAttribute* location, bool folder) {
           qv::ComPtr<qv::ISyncPathAttribute> parent;
           location->GetParentPath(parent.Out());
           qv::ISyncPathAttribute* targetParent = toRoot.Get();
           // Parents are matched by the address of the path object, not by its text. The search
           // runs backwards because a folder's files follow right after it: their parent is the
           // last pair, found in one comparison. A top-level folder has the root as parent, the
           // first pair, so the 1,000th folder looks through 1,000 pairs.
           for (auto it = folders.rbegin(); it != folders.rend(); ++it)
             if (it->first == parent.Get()) {
               targetParent = it->second.Get();
               break;
             }
           std::string name;
           // The cast is unchecked, so it holds only while the source drive hands out items of
           // this class.
           static_cast<qv::CSyncFileSystemItemCharacteristics*>(item)->GetStringAttribute(
               qv::kItemFileName, &name);
           const auto path = ChildPath(to.Get(), targetParent, name);
           qv::ComPtr<qv::ISyncItemCharacteristics> created;
           if (folder) {
             to->CreateCollection(from.Get(), path.Get(), created.Out());
             // The pair is added before Walk goes down into the folder, so the folder's entries
             // find their target parent.
             folders.emplace_back(location, path);
           } else if (qv::Failed(
                          to->CopyItem(path.Get(), from.Get(), location, item, created.Out()))) {
             std::abort();
           }
         });
    to->CloseSession(1);
    from->CloseSession(1);
  }
}
BENCHMARK(BM_CopyItemTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyCpArchive(benchmark::State& state) {
  const LocalTree& tree = LocalTree::Instance();
  const std::string target = tree.Target("cp");
  for (auto _ : state) {
    // With the target gone, cp makes it the copy itself; into an existing folder it would put a
    // "tree" subfolder instead. The removal needs no pause, since only the time RunTool returns is
    // counted.
    std::filesystem::remove_all(target);
    state.SetIterationTime(RunTool({"cp", "-a", tree.Source().c_str(), target.c_str()}));
  }
}
BENCHMARK(BM_CopyCpArchive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
