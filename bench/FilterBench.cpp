// 100,000 item chains, one to five deep, against a job with ten include and
// ten exclude definitions: masks of names, rooted and unanchored paths, and
// the state, attribute, time and size criteria. Counter: the items taken.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/filters/FilterTestSupport.h"

namespace {

using qv::test::AddDefinition;
using qv::test::CriterionNode;
using qv::test::SetNumber;
using qv::test::TableFilterItem;

constexpr int kItems = 100'000;
// The filter's clock and the items' write times both start from this value, so the age criteria
// decide alike on every run and the "taken" counter can be compared between runs.
constexpr uint64_t kNow = 134'000'000'000'000'000;
uint64_t FixedClock() { return kNow; }

struct DefinitionSpec {
  const char* mask;
  int64_t applyTo;
};

constexpr DefinitionSpec kIncluded[] = {
    {"*.txt", 1},    {"*.doc", 1},      {"*", 2},         {"\\projects\\*.c", 0}, {"src/*.h", 0},
    {"report.*", 0}, {"\\music\\*", 3}, {"notes?.md", 1}, {"photos/*/*.jpg", 0},  {"*.pdf", 1},
};
constexpr DefinitionSpec kExcluded[] = {
    {"*.tmp", 0},        {"~*", 0},    {".*", 0},        {"\\build", 2},
    {"cache/*", 0},      {"*.bak", 1}, {"thumbs.db", 1}, {"\\projects\\out\\*", 3},
    {"node_modules", 2}, {"*.o", 1},
};

// Taking the array by reference with its length makes a list of any other size fail to compile,
// which keeps the fixed indexes below in range. They also rely on ChildNodes giving the
// definitions in the order added: index 5 is "report.*" among the included and "*.bak" among the
// excluded.
void AddDefinitions(COptionNode* list, const DefinitionSpec (&specs)[10]) {
  for (const DefinitionSpec& spec : specs) {
    COptionNodePtr definition = AddDefinition(list, spec.mask);
    SetNumber(CriterionNode(definition.Peek(), "Apply_to"), spec.applyTo);
  }
  // Conditions beyond the mask on some of them, as users set them.
  const std::vector<COptionNodePtr> definitions = list->ChildNodes();
  SetNumber(CriterionNode(definitions[1].Peek(), "Hidden"), 2);
  COptionNode* size = CriterionNode(definitions[5].Peek(), "FS_not_more");
  SetNumber(size, 1);
  SetNumber(size->GetByName("File_Size_Value").Peek(), 10);
  SetNumber(size->GetByName("File_Size_Measure").Peek(), 1048576);
  COptionNode* last = CriterionNode(definitions[7].Peek(), "MT_last");
  SetNumber(last, 1);
  SetNumber(last->GetByName("File_LastTime_Value").Peek(), 30);
  SetNumber(last->GetByName("File_LastTime_Measure").Peek(), 1440);
}

std::vector<TableFilterItem> MakeItems() {
  static const char* const kFolderNames[] = {"projects", "src", "music", "photos", "cache",
                                         "docs",     "out", "build", "2024",   "misc"};
  static const char* const kExtensions[] = {".txt", ".doc", ".c",   ".h",  ".jpg",
                                            ".tmp", ".bak", ".pdf", ".md", ""};
  std::vector<TableFilterItem> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    std::string path;
    // Depth runs from 1 to 5 and counts the item itself, so the loop adds depth - 1 folders. Item
    // 23 has depth 4 and takes folders 3, 1 and 1, which makes "photos/src/src/file 23.h".
    const int depth = 1 + i % 5;
    for (int level = 1; level < depth; ++level)
      path += std::string(kFolderNames[(i / (level * 7)) % 10]) + "/";
    const bool folder = i % 6 == 0;
    path +=
        folder ? "folder " + std::to_string(i) : "file " + std::to_string(i) + kExtensions[i % 10];
    TableFilterItem& item = items.emplace_back(path, folder);
    item.m_Copies[0].size = static_cast<uint64_t>(i) * 997;
    // Each item is older than the one before. The largest step back, about 4.2e14, is far below
    // kNow, so the unsigned subtraction cannot wrap.
    item.m_Copies[0].lastWrite = kNow - static_cast<uint64_t>(i) * 600'000'000ULL * 7;
  }
  return items;
}

void BM_FilterItemChains(benchmark::State& state) {
  ScopedErrorContext context;
  CTTPtr<CAssociationSettings> settings = qv::test::NewJobSettings();
  AddDefinitions(settings->PermitionFilter.Peek(), kIncluded);
  AddDefinitions(settings->ExclusionFilter.Peek(), kExcluded);
  const std::vector<TableFilterItem> items = MakeItems();
  int64_t taken = 0;
  for (auto _ : state) {
    // Reset on each pass, so that the counter reports one pass over the items and not the sum of
    // all passes.
    taken = 0;
    // A new comparer is built for each item, so its construction is part of the measured time.
    for (const TableFilterItem& item : items)
      taken += CSyncFilterCompareItem(settings.Peek(), FixedClock).isItemPermission(&item);
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["taken"] = static_cast<double>(taken);
  if (context.HasError()) state.SkipWithError("the filters reported an error");
}
BENCHMARK(BM_FilterItemChains)->Unit(benchmark::kMillisecond);

}  // namespace
