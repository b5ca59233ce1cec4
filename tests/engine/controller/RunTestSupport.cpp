/*
 * Builds a job over real scratch folders, drives it through its stages and records how its item
 * controllers change state. The constructor gives the job a joined graph with a head node and one
 * super tree for each folder; Run and Finalise then set a goal and pump the loop in WaitForRoot
 * until the root item has settled. Meanwhile the job hands each reported item to the step
 * recorder, which tests query afterwards by item and state. The job has to be cleaned up before it
 * is released, and the background operation is cleared last.
 */
#include "tests/engine/controller/RunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/job/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/values/ItemId.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"

// Make creates the job by its class key, so the class has to be registered.
QV_REGISTER_CLASS(CTestRunJob)

bool CTestRunJob::OnConditionCounterChanged(int index, uint64_t, uint64_t current) {
  // Once nothing is left to analyse, a synchronising run starts its first pass.
  if (index == qv::job::kToBeAnalysed && current == 0 && m_TargetStateForChildren >= kSynchronise)
    NotifyEverybodyReadyToSynchronize();
  return true;
}

void CTestRunJob::OnItemStateChanged(CSlnDoItemSync& item) {
  // Recorded first, so that if the base call sets off further changes, their steps come after this
  // one.
  m_Steps.Add(item);
  CSlnDoAssocSync::OnItemStateChanged(item);
}

namespace qv::test {
namespace {

template <class T>
CTTPtr<T> Make() {
  return CTTPtr<T>(dynamic_cast<T*>(CreateObjectByClassKey(T::ClassKey()).Get()));
}

// Odd states are still working and even ones are settled: 767 is analysing, 768 has been analysed.
bool IsSettled(int32_t state) { return (state & 1) == 0; }

}  // namespace

// Reports without a change are dropped: 767, 767, 768 for a new item gives the two steps 0 to 767
// and 767 to 768. Clear empties the steps but not the last states, so the first step after it
// still starts from the state before.
void ItemSteps::Add(CSlnDoItemSync& item) {
  const CID key = item.IsRootItem() ? kRootItem : item.m_ItemKey;
  // A new key starts at 0, so an item first reported in state 0 makes no step.
  int32_t& last = m_LastStates[key];
  if (last == item.CurrentState()) return;
  m_Steps.push_back({key, last, item.CurrentState()});
  last = item.CurrentState();
}

int ItemSteps::IndexOf(const CID& item, int32_t state) const {
  for (size_t i = 0; i < m_Steps.size(); ++i)
    if (m_Steps[i].item == item && m_Steps[i].current == state) return static_cast<int>(i);
  return -1;
}

std::vector<int32_t> ItemSteps::StatesOf(const CID& item) const {
  std::vector<int32_t> states;
  for (const ItemStep& step : m_Steps)
    if (step.item == item) states.push_back(step.current);
  return states;
}

// The linear search keeps the items in the order of their first steps, which a sorted set would
// lose.
std::vector<CID> ItemSteps::Items() const {
  std::vector<CID> items;
  for (const ItemStep& step : m_Steps)
    if (std::find(items.begin(), items.end(), step.item) == items.end()) items.push_back(step.item);
  return items;
}

FolderRun::FolderRun(const std::vector<std::string>& names) {
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  job = Make<CTestRunJob>();
  job->m_JoinedGraph = Make<CSyncGraph>();
  const CTTPtr<CGraphNode> head = NewGraphNode(CID("test:session"));
  job->m_JoinedGraph->SetHead(head.Peek());
  // The head is entered in the map of all nodes by a call of its own, besides being set as head.
  job->m_JoinedGraph->AddNodeToAllGraphNodesMap(head.Peek());
  CTTPtr<CUnivOrderedMap> folders = Make<CUnivOrderedMap>();
  // Folder paths and super trees are appended in step, so one index fits both lists.
  for (const std::string& name : names) {
    m_Folders.push_back(m_Scratch / name);
    std::filesystem::create_directory(m_Folders.back());
    CTTPtr<CSyncSuperTreeDoc> superTree = Make<CSyncSuperTreeDoc>();
    CTTPtr<CSyncTreeDoc> tree = Make<CSyncTreeDoc>();
    CPathBasePtr device, rest;
    // The path is split into the device and the rest below it, which the tree keeps in separate
    // fields.
    EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(m_Folders.back(), device, rest));
    tree->m_TreeStorePathPtr = device;
    tree->m_PathFromTreeStorePtr = rest;
    superTree->AddTail(DaValue(tree));
    folders->AddTail(DaValue(superTree));
    superTrees.push_back(superTree);
  }
  job->m_SuperTreesPtr = folders;
}

// The order matters: the clean-up needs the job, and the job goes before the global object is
// cleared. The scratch folder is a member and outlives this body, so the folders still exist
// during the clean-up.
FolderRun::~FolderRun() {
  CleanUp();
  job.Release();
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}

// Makes one level only, so "a/b" needs an earlier call for "a".
void FolderRun::MakeFolder(const std::string& relative) const {
  for (const std::string& folder : m_Folders)
    std::filesystem::create_directory(folder + "/" + relative);
}

void FolderRun::MakeFile(const std::string& relative, const std::string& content) const {
  for (const std::string& folder : m_Folders) WriteFile(folder + "/" + relative, content);
}

// A failed lookup fails the test but does not end it.
CID FolderRun::KeyOf(const std::string& name) const {
  CID key = NullCID;
  EXPECT_EQ(AttributeIDFromName(name.c_str(), &key, false), S_OK);
  return key;
}

// Takes the first entry of the job's children. The result is null while the job has no children
// map or an empty one, so callers that poll must expect that.
CSlnDoItemSync* FolderRun::RootItem() const {
  const auto* children = dynamic_cast<const CUnivMap*>(job.Peek()->m_ChildrenMapPtr.Get());
  DaValue key, value;
  Position at = children ? children->GetStartPosition() : nullptr;
  if (!at) return nullptr;
  children->GetNextAssoc(at, key, value);
  return dynamic_cast<CSlnDoItemSync*>(AsSolution(value));
}

// Null also when the root item is not there yet or the folder has no controller for its children.
CSlnDoItemSync* FolderRun::Item(const std::string& name, CSlnDoItemSync* folder) const {
  if (!folder) folder = RootItem();
  CSlnDoChildrenSync* children = folder ? folder->m_SlnDoChildrenSyncPtr.Peek() : nullptr;
  return children ? dynamic_cast<CSlnDoItemSync*>(
                        AsSolution(DaValue(children->GetChildSolution(DaValue(KeyOf(name))))))
                  : nullptr;
}

bool FolderRun::WaitForRoot(int32_t state) {
  return PumpUntil(
      [&] {
        // The root can settle while other items still work, so the busy counter must be 0 as well.
        // State 0 also ends the wait, so a true result alone does not prove that the target was
        // reached.
        const CSlnDoItemSync* root = RootItem();
        return root && IsSettled(root->CurrentState()) &&
               (root->CurrentState() >= state || root->CurrentState() == 0) &&
               job->ItemConditionCounters()[qv::job::kBusy] == 0;
      },
      std::chrono::seconds(60));
}

bool FolderRun::Run(const CID& command) {
  job->StartCommand(command);
  // Any command other than analysing is awaited up to the synchronised state.
  return WaitForRoot(command == COMMAND_ANALYZE ? CSlnDoItemSync::kAnalysed
                                                : CSlnDoItemSync::kSynchronised);
}

bool FolderRun::Finalise() {
  job->SetChildrenTargetState(CSlnDoAssocSync::kFinalise);
  return WaitForRoot(CSlnDoItemSync::kFinalised);
}

void FolderRun::CleanUp() { job->CleanAssociationAfterStop(); }

}  // namespace qv::test
