/*
 * Builds a small sync job in memory, sets what its folders hold now and held after the last run,
 * and reads back what was decided for an item. The DecisionJob constructor lays out the job, its
 * session graph, a root item and one tree per folder. Item must come before Now, Stored or
 * Unchanged, because it makes the per-folder copies that those calls fill in. Folders are named by
 * their index in construction order, which m_Folders and m_Trees share. While a
 * ScopedRecordedActions lives, planned actions are CRecordedAction objects that record their key,
 * item and winner.
 */
#include "tests/engine/DecisionTestSupport.h"

#include <gtest/gtest.h>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "settings/options/IDOptionNode.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/ContainerTestSupport.h"

// Asking for kOperationDone merely starts an action that has not passed kIdle. The step to done is
// left to Finish, so a test decides when the action ends and whether it fails.
void CRecordedAction::SetTargetState(int32_t state) {
  m_TargetState = state;
  if (state == kOperationDone && CurrentState() <= kIdle) SetCurrentState(kOperationRunning);
}

// The failure flag and the error are in place before the state turns to done, so whoever sees the
// action done also sees its result.
void CRecordedAction::Finish(bool failed) {
  if (failed) {
    m_bSucceeded = 0;
    m_StdErrorPtr = MakeNewObject<CStdError>();
  }
  SetCurrentState(kOperationDone);
}

namespace qv::test {
namespace {

// Stands in for the action factory and has the signature SetActionFactory takes. A null winnerItem
// is allowed and leaves m_wpWinnerItem unassigned.
CTTPtr<CSlnSystemOperation> RecordAction(const CID& classKey, CSlnConcreteItem& item,
                                         CSlnConcreteItem* winnerItem) {
  CTTPtr<CRecordedAction> action(new CRecordedAction());
  action->PostConstruct();
  action->m_cidPlannedAs = classKey;
  action->m_wpItem.Assign(&item);
  if (winnerItem) action->m_wpWinnerItem.Assign(winnerItem);
  // Folder work counts a fixed amount, a copy its bytes.
  const bool copies = classKey == kCopyAction;
  CSyncItemBaseCharacteristics* source =
      winnerItem ? winnerItem->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  // Copying a winner of 1000 bytes gives progress 1000 and size 1000 as kDataTransferred. A delete
  // gives progress 204800, size 0 and kDataDeleted. A copy whose winner is absent or has no
  // characteristics falls back to 204800 and size 0.
  action->m_nProgress = copies && source ? static_cast<uint64_t>(source->GetFileSize()) : 204800;
  action->m_nKind = copies ? kDataTransferred : classKey == kDeleteAction ? kDataDeleted : 0;
  action->m_nSize = copies && source ? static_cast<uint64_t>(source->GetFileSize()) : 0;
  return CTTPtr<CSlnSystemOperation>(action.Peek());
}

// Gives null for an empty pointer as well as for an object of another class.
CSyncItemBaseCharacteristics* AsState(const CSPtr& state) {
  return dynamic_cast<CSyncItemBaseCharacteristics*>(state.Get());
}

}  // namespace

// SetActionFactory hands back the factory it replaces. Nested scopes must therefore end in reverse
// order to restore the right one.
ScopedRecordedActions::ScopedRecordedActions() : m_Previous(SetActionFactory(RecordAction)) {}
ScopedRecordedActions::~ScopedRecordedActions() { SetActionFactory(m_Previous); }

void PrintTo(const Booked& booked, std::ostream* out) {
  *out << booked.action.ToString() << " in " << booked.folder;
}

DecisionJob::DecisionJob(int folders) {
  job = MakeNewObject<CSlnDoAssocSync>();
  if (!job->m_UserMessagesPtr.Peek()) job->m_UserMessagesPtr = MakeNewObject<CUserMessages>();
  job->m_CurSessionID = kThisSession;
  CTTPtr<CUnivOrderedMap> list = MakeNewObject<CUnivOrderedMap>();
  job->m_SuperTreesPtr = list;

  // The joined graph: this run's session above the last run's, both above
  // the state before any run.
  CTTPtr<CSyncGraph> graph = MakeNewObject<CSyncGraph>();
  CTTPtr<CGraphNode> head = NewGraphNode(kThisSession);
  graph->SetHead(head.Peek());
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  graph->AddGraphEdge(kThisSession, BaseSessionID);
  graph->AddGraphEdge(kThisSession, kPreviousSession);
  graph->AddGraphEdge(kPreviousSession, BaseSessionID);
  // Levels follow from the edges, so they are computed after the last edge is in.
  graph->RecalculateNodeLevels();
  job->m_GraphPtr = CSPtr(graph.Peek());

  rootItem = MakeNewObject<CSlnDoItemSync>();
  rootItem->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  rootItem->m_bNoItemError = 1;
  // The destructor removes the root item by this same key, so the two must stay equal.
  job->ActivateChildSolution(DaValue(CID("test:root")), CSPtr(rootItem));
  rootItem->SetCurrentState(767);

  for (int i = 0; i < folders; ++i) {
    CTTPtr<CSyncTreeDoc> treeDoc = MakeNewObject<CSyncTreeDoc>();
    treeDoc->SetDeviceState(CSyncTreeDoc::kDevicePresent);
    CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
    folder->AddTail(DaValue(treeDoc));
    list->AddTail(DaValue(folder));
    m_Folders.push_back(folder);

    CTTPtr<CTestConcreteTree> tree = MakeNewObject<CTestConcreteTree>();
    tree->m_TreeDoc = treeDoc;
    tree->m_ThisSlnConcreteTreeWPtr.Assign(tree.Peek());
    tree->m_ThisSuperTreeDocWPtr.Assign(folder.Peek());
    CopiesOf(rootItem.Peek())->ActivateChildSolution(DaValue::Weak(folder.Peek()), CSPtr(tree));
    // Two separate folder states without a name: the root exists now and existed after the last
    // run, so by default the job has run before. MakeFirstRun takes the second one away.
    tree->m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(AsState(Dir("")));
    tree->m_LastTimeItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(AsState(Dir("")));
    m_Trees.push_back(tree);
  }
}

DecisionJob::~DecisionJob() { job->RemoveChildSolution(DaValue(CID("test:root"))); }

// Compares addresses and gives -1 for null or for a folder of another job.
int DecisionJob::FolderIndex(CSyncSuperTreeDoc* superTree) const {
  for (size_t i = 0; i < m_Folders.size(); ++i)
    if (m_Folders[i].Peek() == superTree) return static_cast<int>(i);
  return -1;
}

// A null parent means the root item. The returned pointer does not own the item, which lives on in
// the parent's children.
CSlnDoItemSync* DecisionJob::Item(const std::string& name, CSlnDoItemSync* parent) {
  if (!parent) parent = rootItem.Peek();
  // The children node is made with the first child, so an item without children has none.
  if (!parent->m_SlnDoChildrenSyncPtr.Peek())
    parent->ActivateChildSolution(DaValue(kChildrenKey), MakeNewObject<CSlnDoChildrenSync>());
  const CID key(name);
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  item->m_ItemKey = key;
  item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  item->m_bNoItemError = 1;
  parent->m_SlnDoChildrenSyncPtr->ActivateChildSolution(DaValue(key), CSPtr(item));
  // Copy, Now and Stored look up these per-folder items, so they are made for all folders before
  // the item gets its state.
  for (const CTTPtr<CSyncSuperTreeDoc>& folder : m_Folders)
    CopiesOf(item.Peek())->GetOrCreateConcreteItem(folder.Peek());
  item->SetCurrentState(767);
  return item.Peek();
}

CSlnConcreteItem* DecisionJob::Copy(CSlnDoItemSync* item, int folder) const {
  return item->m_SlnConcreteItemsPtr->GetConcreteItem(Folder(folder));
}

// An empty state means the item is missing from the folder.
void DecisionJob::Now(CSlnDoItemSync* item, int folder, const CSPtr& state) {
  CTTPtr<CSyncItemBaseCharacteristics> current(AsState(state ? state : Missing()));
  // Every state names its item, as a listing or the last run would.
  current->SetName(item->m_ItemKey.ToString());
  Copy(item, folder)->m_SyncItemCharacteristicsPtr = current;
}

// An empty state clears what the last run knew. Otherwise the state object itself gets its graph
// location, whose first argument is BaseSessionID when firstSeen is kPreviousSession and
// kPreviousSession for any other value.
void DecisionJob::Stored(CSlnDoItemSync* item, int folder, const CSPtr& state,
                         const CID& firstSeen) {
  CTTPtr<CSyncItemBaseCharacteristics> stored(AsState(state));
  if (stored.Peek())
    stored->InitializeSyncGraphLocation(
        firstSeen == kPreviousSession ? BaseSessionID : kPreviousSession, firstSeen,
        kPreviousSession);
  Copy(item, folder)->m_LastTimeItemCharacteristicsPtr = stored;
}

// Now and Stored both write into the state they get, so the last run's state must be an object of
// its own. The state must be a CFileSystemSimilarCharacteristics, since it is read without a
// check.
void DecisionJob::Unchanged(CSlnDoItemSync* item, int folder, const CSPtr& state) {
  auto* original = dynamic_cast<CFileSystemSimilarCharacteristics*>(state.Get());
  CTTPtr<CFileSystemSimilarCharacteristics> copy =
      MakeNewObject<CFileSystemSimilarCharacteristics>();
  copy->m_bMissing = original->m_bMissing;
  copy->m_nFileSize = original->m_nFileSize;
  copy->m_nFileAttributesWin32 = original->m_nFileAttributesWin32;
  copy->m_nFiletimeLastWrite = original->m_nFiletimeLastWrite;
  Now(item, folder, state);
  Stored(item, folder, CSPtr(copy.Peek()));
}

CSPtr DecisionJob::File(int64_t size, uint64_t time, const char* name) {
  return CSPtr(FileState(name, size, time).Peek());
}

CSPtr DecisionJob::Dir(const char* name) { return CSPtr(FolderState(name).Peek()); }

CSPtr DecisionJob::Missing() {
  CTTPtr<CFileSystemSimilarCharacteristics> missing = FileState("", 0, 0);
  missing->SetMissing();
  return CSPtr(missing.Peek());
}

void DecisionJob::SetOneWayFrom(int folder) {
  // The option holds the folder's tree ID, not its index.
  job->m_Settings->winner_tree_id->SetIDValue(Folder(folder)->m_cidTreeID);
}

void DecisionJob::SetWarningRule(int32_t kind, int32_t mode) {
  auto* rule = dynamic_cast<CIntOptionNode*>(GetManagementWarning(job.Peek(), kind).Peek());
  // A failed ASSERT leaves this helper only; the calling test runs on.
  ASSERT_NE(rule, nullptr);
  rule->SetIntValue(mode);
}

void DecisionJob::SetWarningRuleUnheard(int32_t kind, int32_t mode) {
  auto* rule = dynamic_cast<CIntOptionNode*>(GetManagementWarning(job.Peek(), kind).Peek());
  ASSERT_NE(rule, nullptr);
  // ResetValue takes the mode as text, so 2 is passed as "2", where SetWarningRule goes through
  // SetIntValue.
  rule->ResetValue(std::to_string(mode));
}

void DecisionJob::SetDeviceAbsent(int folder) {
  m_Trees[static_cast<size_t>(folder)]->m_TreeDoc->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
}

void DecisionJob::MakeFirstRun() {
  // Clears the last-run state of the root in all folders. States given to items by Stored stay as
  // they are.
  for (CTTPtr<CTestConcreteTree>& tree : m_Trees) tree->m_LastTimeItemCharacteristicsPtr.Release();
}

// Gives -1 when the winner is a key instead of a folder, or a folder this job does not have.
int DecisionJob::WinnerFolder(CSlnDoItemSync* item) const {
  return item->m_DaWinner.IsKey()
             ? -1
             : FolderIndex(dynamic_cast<CSyncSuperTreeDoc*>(item->m_DaWinner.GetPtr()));
}

// Lists at most one action per folder, in folder order, and is empty for an item without a plan. A
// copy into the second folder alone gives one entry with folder 1.
std::vector<Booked> DecisionJob::Plan(CSlnDoItemSync* item) const {
  std::vector<Booked> booked;
  CSlnItemActions* plan = item->m_spSlnItemActions.Peek();
  if (!plan) return booked;
  for (size_t i = 0; i < m_Folders.size(); ++i)
    if (CSlnSystemOperation* action = plan->ActionFor(m_Folders[i].Peek()))
      booked.push_back({action->GetClassKey(), static_cast<int>(i)});
  return booked;
}

std::vector<std::string> DecisionJob::InformationTexts() const {
  std::vector<std::string> texts;
  const CUserMessages* list = job.Peek()->m_UserMessagesPtr.Peek();
  for (Position at = list ? list->GetFirstPosition() : nullptr; at;) {
    // GetNextValue has already moved the position on, so skipping a message below cannot stall the
    // loop.
    auto* message = dynamic_cast<CUserMessage*>(list->GetNextValue(at).GetPtr());
    if (!message || message->m_Severity != 3000 || !message->m_StdErrorPtr) continue;
    std::string text;
    GetStringObjectText(message->m_StdErrorPtr->GetMember(EATTR_MSG_TXT), text);
    texts.push_back(text);
  }
  return texts;
}

size_t DecisionJob::QuestionCount() const {
  size_t count = 0;
  const CUserMessages* list = job.Peek()->m_UserMessagesPtr.Peek();
  for (Position at = list ? list->GetFirstPosition() : nullptr; at;)
    if (auto* message = dynamic_cast<CUserMessage*>(list->GetNextValue(at).GetPtr());
        message && message->m_Severity == 6000)
      ++count;
  return count;
}

}  // namespace qv::test
