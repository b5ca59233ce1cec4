// The metadata set of 100,000 files in 1,000 folders: writing it as
// "metadata.xml", reading it back, and xmllint --noout on the same file in the
// same run. Counters: the file's bytes and the heap bytes per item.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/Metadata.h"
#include "framework/errors/ErrorReporting.h"

// Passed to posix_spawnp so that xmllint runs with the benchmark's own environment.
extern char** environ;

namespace {

constexpr int kStateFolders = 1000;
constexpr int kStateFilesPerFolder = 100;
// Each folder counts itself and its 100 files: 1,000 * 101 = 101,000. The root is left out, and
// BM_MetadataRead expects CountStoredItems to give the same number.
constexpr int64_t kStateItems = int64_t{kStateFolders} * (kStateFilesPerFolder + 1);
constexpr uint64_t kTime = 134'116'992'000'000'000;

// A total for the process, so only the difference of two readings says anything. Blocks that
// malloc maps on their own are not in this field.
size_t HeapInUse() { return mallinfo2().uordblks; }

CTTPtr<CFileSystemSimilarCharacteristics> NewState(const std::string& name, int64_t size,
                                                   uint32_t attributes, uint64_t time) {
  CTTPtr<CFileSystemSimilarCharacteristics> state(
      CreateObjectByClassKey(CFileSystemSimilarCharacteristics::ClassKey()));
  state->SetName(name);
  state->m_nFileSize = size;
  state->m_nFileAttributesWin32 = attributes;
  state->m_nFiletimeLastWrite = static_cast<int64_t>(time);
  return state;
}

// The set with its graph of three sessions; every state sits on one of two locations.
CTTPtr<CMetadata> BuildSet() {
  // The graph is a chain from SESSION_3 over SESSION_2 to BaseSessionID. The 1,000 folders share
  // one location on it and the 100,000 files the other; the root is given none.
  CTTPtr<CMetadata> metadata(CreateObjectByClassKey(CMetadata::ClassKey()));
  CTTPtr<CSyncGraph> graph(CreateObjectByClassKey(CSyncGraph::ClassKey()));
  CTTPtr<CGraphNode> head = NewGraphNode(CID("SESSION_3"));
  graph->SetHead(head.Peek());
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  graph->AddGraphEdge(CID("SESSION_3"), CID("SESSION_2"));
  graph->AddGraphEdge(CID("SESSION_2"), BaseSessionID);
  metadata->m_GraphPtr = graph;
  auto root = NewState("", 0, kAttributeDirectory, 0);
  for (int f = 0; f < kStateFolders; ++f) {
    const std::string folderName = "folder " + std::to_string(f);
    auto folder = NewState(folderName, 0, kAttributeDirectory, kTime);
    folder->InitializeSyncGraphLocation(BaseSessionID, CID("SESSION_2"), CID("SESSION_3"));
    for (int i = 0; i < kStateFilesPerFolder; ++i) {
      const std::string name = "document " + std::to_string(i) + ".txt";
      auto file = NewState(name, 1000 + i, kAttributeNormal, kTime + static_cast<uint64_t>(i));
      file->InitializeSyncGraphLocation(CID("SESSION_2"), CID("SESSION_3"), NullCID);
      // The child's key is made from its name, so names must differ within a folder. The same
      // hundred names come back in every folder.
      folder->SetChild(CID(name), file.Peek());
    }
    root->SetChild(CID(folderName), folder.Peek());
  }
  metadata->m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(root.Peek());
  return metadata;
}

// Built at the first call of Instance, outside the timed loops, and shared by the three
// benchmarks, which all work on the one file at Path().
class Fixture {
 public:
  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
  const std::string& Path() const { return m_Path; }
  CMetadata& Set() { return *m_Set.Peek(); }
  size_t BuiltHeap() const { return m_nBuiltHeap; }

 private:
  Fixture() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-metadata-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_Folder = pattern;
    m_Path = m_Folder + "/" + kMetadataFileName;
    // Only BuildSet runs between the two readings; saving comes after them, so nothing it
    // allocates counts towards the built set.
    const size_t before = HeapInUse();
    m_Set = BuildSet();
    m_nBuiltHeap = HeapInUse() - before;
    // Saved here so that reading and xmllint have a file even when the write benchmark is not
    // among those run.
    if (!qv::SaveMetadataFile(m_Path, Set())) std::abort();
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
  }

  std::string m_Folder, m_Path;
  CTTPtr<CMetadata> m_Set;
  size_t m_nBuiltHeap = 0;
};

// The total is spread over the items, not over the iterations: 10,100,000 bytes give 100 per item.
void PerItem(benchmark::State& state, const char* name, double total) {
  state.counters[name] = benchmark::Counter(total / static_cast<double>(kStateItems));
}

void BM_MetadataWrite(benchmark::State& state) {
  Fixture& fixture = Fixture::Instance();
  for (auto _ : state) {
    ScopedErrorContext errors;
    if (!qv::SaveMetadataFile(fixture.Path(), fixture.Set())) state.SkipWithError("not written");
  }
  PerItem(state, "file_bytes_per_item",
          static_cast<double>(std::filesystem::file_size(fixture.Path())));
  PerItem(state, "built_heap_bytes_per_item", static_cast<double>(fixture.BuiltHeap()));
  state.SetItemsProcessed(state.iterations() * kStateItems);
}

void BM_MetadataRead(benchmark::State& state) {
  Fixture& fixture = Fixture::Instance();
  size_t heap = 0;
  for (auto _ : state) {
    ScopedErrorContext errors;
    const size_t before = HeapInUse();
    CTTPtr<CMetadata> read = qv::LoadMetadataFile(fixture.Path());
    // Read while the loaded set is still held, so the difference covers it. The last iteration's
    // value is the one reported.
    heap = HeapInUse() - before;
    // The count is checked too, so a set that loads with items missing is an error. The check and
    // letting go of the set fall into the timed part.
    if (!read || read->CountStoredItems() != static_cast<uint64_t>(kStateItems))
      state.SkipWithError("not read");
  }
  PerItem(state, "read_heap_bytes_per_item", static_cast<double>(heap));
  state.SetItemsProcessed(state.iterations() * kStateItems);
}

// The standard tool's parse of the same file; its own processor time beside
// the wall time, which a loaded machine blurs.
void BM_XmllintNoout(benchmark::State& state) {
  const std::string& path = Fixture::Instance().Path();
  double childSeconds = 0;
  for (auto _ : state) {
    const char* arguments[] = {"xmllint", "--noout", path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xmllint", nullptr, nullptr, const_cast<char**>(arguments), environ) !=
        0) {
      state.SkipWithError("xmllint cannot be started");
      // SkipWithError does not end a range-for loop by itself, and without a child there is
      // nothing for wait4 to wait for.
      break;
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage would add up all children waited
    // for so far.
    wait4(child, &status, 0, &usage);
    // A child ended by a signal has not exited in this sense, so it counts as failed as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("xmllint failed");
    // User and system time together: 1 s and 0 s with 250,000 and 150,000 microseconds add 1.4 s.
    childSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // kAvgIterations divides the sum by the iterations: 1.2 s over three runs is reported as 400 ms.
  state.counters["xmllint_cpu_ms"] =
      benchmark::Counter(childSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kStateItems);
}

}  // namespace

BENCHMARK(BM_MetadataWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetadataRead)->Unit(benchmark::kMillisecond);
// This process mostly sleeps in wait4, so its own processor time would be a poor measure for
// choosing the number of iterations; the wall time is used instead.
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();
