/*
 * Builds a job in memory for run tests and reads back what a run did to it. RunJob wires the job,
 * its folders and its root item together; Item and Copy then add to that structure on demand, and
 * Place gives an item's copy its sync history. MessagesOf is the base for the other message
 * helpers. CStepRecordingJob passes each state change on to its step list, where ItemSteps answers
 * questions about order.
 */
#include "tests/support/RunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "attributes/ItemId.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/LegKinds.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"

QV_REGISTER_CLASS(CStepRecordingJob)

void CStepRecordingJob::OnItemStateChanged(CSlnDoItemSync& item) {
  // Recording comes before the base class handles the change, so further changes that handling
  // sets off are listed after this one.
  m_Steps.Add(item);
  // Only a non-null session is taken over, so the last one stays readable after the current one is
  // cleared.
  if (!m_CurSessionID.IsNull()) m_LastSessionID = m_CurSessionID;
  if (m_OnStep) m_OnStep(item);
  CSlnDoAssocSync::OnItemStateChanged(item);
}

namespace qv::test {

namespace {

// Activating a child under one of these keys is what fills the member of the same name, which
// CopiesOf and Item read back afterwards.
constexpr CID kChildrenKey("m_SlnDoChildrenSyncPtr");
constexpr CID kCopiesKey("m_SlnConcreteItemsPtr");

CSlnConcreteItems* CopiesOf(CSlnDoItemSync* item) {
  if (!item->m_SlnConcreteItemsPtr.Peek())
    item->ActivateChildSolution(DaValue(kCopiesKey), CSPtr(MakeNewObject<CSlnConcreteItems>()));
  return item->m_SlnConcreteItemsPtr.Peek();
}

}  // namespace

void PrepareJob(CSlnDoAssocSync& job) {
  // A message list the job already has is kept, along with its messages.
  if (!job.m_UserMessagesPtr.Peek()) job.m_UserMessagesPtr = MakeNewObject<CUserMessages>();
  job.m_Settings->Use_global_action->SetIntValue(0);
}

std::vector<CUserMessage*> MessagesOf(const CSlnDoAssocSync& job) {
  std::vector<CUserMessage*> messages;
  const CUserMessages* list = job.m_UserMessagesPtr.Peek();
  for (Position at = list ? list->GetFirstPosition() : nullptr; at;)
    if (auto* message = dynamic_cast<CUserMessage*>(list->GetNextValue(at).GetPtr()))
      messages.push_back(message);
  return messages;
}

std::vector<Line> LinesOf(CSlnDoAssocSync& job) {
  std::vector<Line> lines;
  for (CUserMessage* message : MessagesOf(job)) {
    DaValueList in{M_GetMessageText}, out;
    Invoke(message, in, out);
    std::string text;
    GetStringObjectText(out.LookupByKey(PR_Def), text);
    // Each message gives exactly one line, which lets TextsSince use a message's index as the
    // index of its text.
    lines.push_back({text, message->m_Severity});
  }
  return lines;
}

std::vector<std::string> TextsOf(CSlnDoAssocSync& job) {
  std::vector<std::string> texts;
  for (const Line& line : LinesOf(job)) texts.push_back(line.text);
  return texts;
}

CSPtr LastMessageOf(const CSlnDoAssocSync& job) {
  const std::vector<CUserMessage*> messages = MessagesOf(job);
  return messages.empty() ? CSPtr() : CSPtr(messages.back());
}

std::vector<std::string> TextsSince(CSlnDoAssocSync& job, const CSPtr& last) {
  const std::vector<CUserMessage*> messages = MessagesOf(job);
  const auto at = std::find(messages.begin(), messages.end(), last.Get());
  // With four messages and `last` the second, its index is 1, so the texts from index 2 on are
  // returned. A null or unknown `last` gives all of them.
  const size_t first = at == messages.end() ? 0 : static_cast<size_t>(at - messages.begin()) + 1;
  const std::vector<std::string> texts = TextsOf(job);
  return {texts.begin() + static_cast<std::ptrdiff_t>(first), texts.end()};
}

RunJob::RunJob(int folderCount, bool withTrees, const CID& itemClassKey)
    : itemClass(itemClassKey),
      locations(MakeNewObject<CLocationSyncGraphMaster>()),
      locationMaster(CLocationSyncGraphMaster::ClassKey(), locations.Peek()) {
  job = MakeNewObject<CSlnDoAssocSync>();
  PrepareJob(*job.Peek());
  CTTPtr<CUnivOrderedMap> list = MakeNewObject<CUnivOrderedMap>();
  // folders[i] and treeDocs[i] belong together: each folder holds one document, marked as present.
  for (int i = 0; i < folderCount; ++i) {
    CTTPtr<CSyncTreeDoc> document = MakeNewObject<CSyncTreeDoc>();
    document->SetDeviceState(CSyncTreeDoc::kDevicePresent);
    CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
    folder->AddTail(DaValue(document));
    list->AddTail(DaValue(folder));
    folders.push_back(folder);
    treeDocs.push_back(document);
  }
  job->m_SuperTreesPtr = list;
  root = CTTPtr<CSlnDoItemSync>(CreateObjectByClassKey(itemClass));
  root->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  root->m_bNoItemError = 1;
  // Under the job's own key for its root item, so a run takes this one.
  job->ActivateChildSolution(DaValue(qv::LegKindIdentity(qv::leg::kEmpty)), CSPtr(root));
  for (const auto& folder : folders) {
    // Without trees the `trees` list stays empty, and Item then creates no copies either.
    if (!withTrees) break;
    CTTPtr<CSlnConcreteTree> tree = MakeNewObject<CSlnConcreteTree>();
    tree->m_ThisSlnConcreteTreeWPtr.Assign(tree.Peek());
    tree->m_ThisSuperTreeDocWPtr.Assign(folder.Peek());
    tree->m_MetadataPtr = MakeNewObject<CMetadata>();
    tree->m_SyncItemCharacteristicsPtr =
        CTTPtr<CSyncItemBaseCharacteristics>(MakeNewObject<CFileSystemSimilarCharacteristics>());
    // The tree becomes the root item's copy for this folder. Both lists grow in the same order, so
    // trees[i] belongs to folders[i].
    CopiesOf(root.Peek())->ActivateChildSolution(DaValue::Weak(folder.Peek()), CSPtr(tree));
    trees.push_back(tree);
  }
}

// The children are detached while the folders and trees are still alive, as members are destroyed
// only after this body.
RunJob::~RunJob() { job->RemoveAllChildSolutions(); }

CSlnDoItemSync* RunJob::Item(const std::string& name, CSlnDoItemSync* parent) {
  if (!parent) parent = root.Peek();
  if (!parent->m_SlnDoChildrenSyncPtr.Peek())
    parent->ActivateChildSolution(DaValue(kChildrenKey),
                                  CSPtr(MakeNewObject<CSlnDoChildrenSync>()));
  CSlnDoChildrenSync* children = parent->m_SlnDoChildrenSyncPtr.Peek();
  const CID key(name);
  // Asking for the same name under the same parent again returns the item made first, with its
  // state kept.
  if (auto* existing =
          dynamic_cast<CSlnDoItemSync*>(children->GetChildSolution(DaValue(key)).Get()))
    return existing;
  CTTPtr<CSlnDoItemSync> item(CreateObjectByClassKey(itemClass));
  // Key, job link and error flag are set before activation, so the item is complete when it joins
  // the tree.
  item->m_ItemKey = key;
  item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  item->m_bNoItemError = 1;
  children->ActivateChildSolution(DaValue(key), CSPtr(item));
  // With two trees the new item gets copies for folders 0 and 1 at once.
  for (int folder = 0; folder < static_cast<int>(trees.size()); ++folder) Copy(item.Peek(), folder);
  return item.Peek();
}

CSlnConcreteItem* RunJob::Copy(CSlnDoItemSync* item, int folder) {
  // The root's copy is the tree itself, so this needs a RunJob built with trees and a folder index
  // below their number.
  if (item == root.Peek()) return trees[folder].Peek();
  return CopiesOf(item)->GetOrCreateConcreteItem(folders[folder].Peek()).Peek();
}

void RunJob::Place(CSlnDoItemSync* item, int folder, const CID& before, const CID& after,
                   const CID& lastCheck) {
  CSlnConcreteItem* copy = Copy(item, folder);
  ASSERT_NE(copy, nullptr);
  // Placing an item a second time reuses its characteristics instead of replacing them.
  if (!copy->m_SyncItemCharacteristicsPtr.Peek())
    copy->m_SyncItemCharacteristicsPtr =
        CTTPtr<CSyncItemBaseCharacteristics>(MakeNewObject<CFileSystemSimilarCharacteristics>());
  ASSERT_TRUE(
      copy->m_SyncItemCharacteristicsPtr->InitializeSyncGraphLocation(before, after, lastCheck));
  // The stored tree below the root holds the item's state too.
  if (item != root.Peek())
    trees[folder]->m_SyncItemCharacteristicsPtr->SetChild(
        item->m_ItemKey, copy->m_SyncItemCharacteristicsPtr.Peek());
}

// Each pair is (later, earlier), and the list must not be empty, since the first pair's later
// session becomes the head. The pairs {"c", "b"} and {"b", "base"} give head c with edges c to b
// and b to BaseSessionID.
CTTPtr<CSyncGraph> StoredGraph(const std::vector<std::pair<std::string, std::string>>& edges) {
  CTTPtr<CSyncGraph> graph = MakeNewObject<CSyncGraph>();
  const CTTPtr<CGraphNode> head = NewGraphNode(Session(edges.front().first));
  graph->SetHead(head.Peek());
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  for (const auto& [later, earlier] : edges)
    graph->AddGraphEdge(Session(later), earlier == "base" ? BaseSessionID : Session(earlier));
  return graph;
}

std::vector<CID> EdgesOf(CSyncGraph& graph, const CID& session) {
  std::vector<CID> earlier;
  const CGraphNode* node = graph.FindNode(session);
  // An unknown session and a node without edges both give an empty result.
  const CGraphEdges* edges = node ? node->Edges() : nullptr;
  DaValue key, value;
  for (Position at = edges ? edges->GetStartPosition() : nullptr; at;) {
    edges->GetNextAssoc(at, key, value);
    earlier.push_back(key.GetKey());
  }
  return earlier;
}

void ItemSteps::Add(CSlnDoItemSync& item) {
  const CID key = item.IsRootItem() ? kRootItem : item.m_ItemKey;
  // A reference into the map, so the assignment at the end updates the stored state. The step has
  // to be added before that, while the earlier state is still there: reports of 3, 3 and 5 add a
  // step to 3 and one from 3 to 5.
  int32_t& last = m_LastStates[key];
  if (last == item.CurrentState()) return;
  m_Steps.push_back({key, last, item.CurrentState()});
  last = item.CurrentState();
}

// Gives the first match, so two results can be compared to see which step came earlier. As -1 is
// below every real index, check that both steps exist before comparing.
int ItemSteps::IndexOf(const CID& item, int32_t state) const {
  for (size_t i = 0; i < m_Steps.size(); ++i)
    if (m_Steps[i].item == item && m_Steps[i].current == state) return static_cast<int>(i);
  return -1;
}

// Add drops repeated states, so neighbouring entries differ, though a state may return later.
std::vector<int32_t> ItemSteps::StatesOf(const CID& item) const {
  std::vector<int32_t> states;
  for (const ItemStep& step : m_Steps)
    if (step.item == item) states.push_back(step.current);
  return states;
}

std::vector<CID> ItemSteps::Items() const {
  std::vector<CID> items;
  // Items are listed in order of first appearance: steps of a, b and a give a, b.
  for (const ItemStep& step : m_Steps)
    if (std::find(items.begin(), items.end(), step.item) == items.end()) items.push_back(step.item);
  return items;
}

}  // namespace qv::test
