// An ordered view over a job's 100,000 item messages, the way the profile
// window uses it: attaching a view to the list, switching the sort criterion
// and paging to the end and back. The items are the fakes the view tests use.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AssociationSettings.h"
#include "tests/messages/MessageViewSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/TraceTestSupport.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kItemsPerPage = 50;

const CID M_SetFirstVisibleMessageByIndex("M_SetFirstVisibleMessageByIndex");

// One job with its message list of kMessages item messages, each item with a
// name, a size and a winner spread over their orders.
class JobMessages {
 public:
  JobMessages() {
    m_Job = MakeNewObject<CFakeJob>();
    m_Job->m_AssocID = CID("bench job");
    m_Job->m_Settings = CreateObjectByClassKey(CAssociationSettings::ClassKey());
    m_Job->m_SuperTreesPtr = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
    m_Tree = MakeNewObject<CFakeItem>();
    m_Job->m_SuperTreesPtr->LSet(DaValue(m_Tree), 1);
    m_AppSettings = MakeNewObject<CAppSettings>();
    m_AppSettings->ItemsPerPage->SetIntValue(kItemsPerPage);
    m_InstalledSettings = std::make_unique<qv::test::ScopedAppSettings>(m_AppSettings.Peek());
    m_Source = MakeNewObject<CUserMessages>();
    m_Items.reserve(kMessages);
    m_Messages.reserve(kMessages);
    for (int n = 0; n < kMessages; ++n) {
      // 7919 is prime to kMessages: the keys come in no order of their own.
      const uint64_t spread = static_cast<uint64_t>(n) * 7919 % kMessages;
      CTTPtr<CFakeItem> item = MakeNewObject<CFakeItem>();
      item->m_DaWinner = DaValue(CID::FromWords(0, spread));
      m_Queries.names[item.Peek()] = "item " + std::to_string(spread);
      m_Queries.characteristics[{item.Peek(), m_Tree.Peek()}] =
          qv::ItemCharacteristicsFacts{false, false, spread, kMessages - spread};
      m_Messages.push_back(NewItemMessage(m_Job.Peek(), item.Peek(), "message"));
      m_Source->AddUserMessage(m_Messages.back(), true);
      m_Items.push_back(std::move(item));
    }
  }

  CTTPtr<CUserMessagesOrderMap> NewView() const {
    CTTPtr<CUserMessagesOrderGenerator> generator = MakeNewObject<CUSISOrderGenerator>();
    generator->m_nCollectionFlag = kCollectionAll;
    generator->SetJob(DaValue(m_Job));
    CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
    view->FillFromMap(generator);
    view->AttachToMap(m_Source);
    return view;
  }

 private:
  qv::test::ScopedTraceMessages m_Trace;
  FakeItemQueries m_Queries;
  CTTPtr<CFakeJob> m_Job;
  CTTPtr<CFakeItem> m_Tree;
  CTTPtr<CAppSettings> m_AppSettings;
  std::unique_ptr<qv::test::ScopedAppSettings> m_InstalledSettings;
  CTTPtr<CUserMessages> m_Source;
  std::vector<CTTPtr<CFakeItem>> m_Items;
  std::vector<CTTPtr<CUserMessage>> m_Messages;
};

const JobMessages& Job() {
  static const JobMessages job;
  return job;
}

}  // namespace

static void BM_MessageViewAttach(benchmark::State& state) {
  const JobMessages& job = Job();
  ScopedErrorContext context;
  for (auto _ : state) {
    CTTPtr<CUserMessagesOrderMap> view = job.NewView();
    benchmark::DoNotOptimize(view->GetCount());
    state.PauseTiming();
    view.Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageViewAttach)->Unit(benchmark::kMillisecond);

// The argument picks the criterion switched to from insertion order: members
// of the item (the winner), the engine's name, and its characteristics (size).
static void BM_MessageViewSort(benchmark::State& state) {
  static const char* const kCriteria[] = {"CAscendingSortItemByWinner", "CAscendingSortItemByName",
                                          "CDescendingSortItemBySize"};
  const char* name = kCriteria[state.range(0)];
  const CID criterion(name);
  const JobMessages& job = Job();
  ScopedErrorContext context;
  CTTPtr<CUserMessagesOrderMap> view = job.NewView();
  const CID tree = view->GetDefaultSortingTree();
  for (auto _ : state) {
    view->CreateSortingCriterionByID(criterion, tree);
    view->CreateSortingCriterionByID(NullCID, tree);
  }
  state.SetLabel(std::string(name) + " and back");
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageViewSort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// To the last page and back to the first, sorted by size.
static void BM_MessageViewPageToTheEnd(benchmark::State& state) {
  const JobMessages& job = Job();
  ScopedErrorContext context;
  CTTPtr<CUserMessagesOrderMap> view = job.NewView();
  view->CreateSortingCriterionByID(CID("CDescendingSortItemBySize"), view->GetDefaultSortingTree());
  view->SetCollectionState(true);
  const int64_t lastPage = kMessages - kItemsPerPage;
  for (auto _ : state) {
    InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, lastPage);
    InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, 0);
  }
  benchmark::DoNotOptimize(view->GetScrollBar().Peek()->m_nFirstVisibleIndex);
}
BENCHMARK(BM_MessageViewPageToTheEnd)->Unit(benchmark::kMicrosecond);
