/*
 * Builds a job with one folder tree over a real directory and gives tests direct handles into it.
 * MakeJob wires storage, documents, root item and tree together by hand, and OpenSession then
 * passes the storage's root entry to that tree. Item and Copy find or create the controllers and
 * copies below the root item, and PrepareAll drives such copies while pumping the loop. The
 * message readers look at errors collected in the job, which all these objects share.
 */
#include "tests/engine/ConcreteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "framework/core/Keys.h"
#include "framework/errors/StdError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"

QV_REGISTER_CLASS(CTestConcreteTree)
QV_REGISTER_MEMBER(CTestConcreteTree, m_ThisSuperTreeDocWPtr, CWeakMember, MEMBER_NOT_STORED)

namespace qv::test {
namespace {

constexpr CID kRootItemKey("test:root");
// The error messages; the operations' activity lines are left out.
std::vector<CUserMessage*> MessagesOf(CSlnDoAssocSync* job) {
  std::vector<CUserMessage*> messages;
  const CUserMessages* list = job->m_UserMessagesPtr.Peek();
  for (Position at = list ? list->GetFirstPosition() : nullptr; at;)
    if (auto* message = dynamic_cast<CUserMessage*>(list->GetNextValue(at).GetPtr());
        message && message->m_Severity >= CUserMessage::kSeverityError)
      messages.push_back(message);
  return messages;
}

}  // namespace

// Creates the set of copies on first use. The final read relies on activation under kCopiesKey
// filling the member, so a different key would break it.
CSlnConcreteItems* CopiesOf(CSlnDoItemSync* item) {
  if (!item->m_SlnConcreteItemsPtr.Peek())
    item->ActivateChildSolution(DaValue(kCopiesKey), CSPtr(MakeNewObject<CSlnConcreteItems>()));
  return item->m_SlnConcreteItemsPtr.Peek();
}

// m_Root is computed from m_Scratch, so the class has to declare m_Scratch before it.
TreeJob::TreeJob(bool foldCase) : m_Root(m_Scratch / "tree"), m_bFoldCase(foldCase) {
  std::filesystem::create_directory(m_Root);
  MakeJob();
}

TreeJob::TreeJob(const std::string& root, bool foldCase) : m_Root(root), m_bFoldCase(foldCase) {
  MakeJob();
}

void TreeJob::MakeJob() {
  ISyncPhysicalSystem* created = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(1, &created), S_OK);
  drive = ComPtr<ISyncPhysicalSystem>::Adopt(created);
  EXPECT_EQ(drive->AddLegToPathDefinition(m_Root.c_str(), nullptr), S_OK);
  // The storage and KeyOf share this one flag; if they folded names differently, a key computed
  // from a name might not match the storage's entry.
  if (m_bFoldCase) {
    ISyncNumberAttribute* fold = nullptr;
    EXPECT_EQ(CreateNumberAttribute(&fold, kSessionFoldNameCase), S_OK);
    const ComPtr<ISyncNumberAttribute> value(fold);
    value->Set(1);
    QueryAs<ISyncAttributeMap>(drive)->SetElement(kSessionFoldNameCase, value.Get());
  }

  job = MakeNewObject<CSlnDoAssocSync>();
  if (!job->m_UserMessagesPtr.Peek()) job->m_UserMessagesPtr = MakeNewObject<CUserMessages>();
  treeDoc = MakeNewObject<CSyncTreeDoc>();
  treeDoc->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  folder = MakeNewObject<CSyncSuperTreeDoc>();
  folder->AddTail(DaValue(treeDoc));
  CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
  folders->AddTail(DaValue(folder));
  job->m_SuperTreesPtr = folders;

  rootItem = MakeNewObject<CSlnDoItemSync>();
  rootItem->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  rootItem->m_bNoItemError = 1;
  job->ActivateChildSolution(DaValue(kRootItemKey), CSPtr(rootItem));

  tree = MakeNewObject<CTestConcreteTree>();
  tree->m_spStorage = drive;
  tree->m_TreeDoc = treeDoc;
  tree->m_ThisSlnConcreteTreeWPtr.Assign(tree.Peek());
  tree->m_ThisSuperTreeDocWPtr.Assign(folder.Peek());
  // The weak reference to the folder document is the key GetOrCreateConcreteItem looks under, so
  // Copy(rootItem) returns this tree instead of making a second one.
  CopiesOf(rootItem.Peek())->ActivateChildSolution(DaValue::Weak(folder.Peek()), CSPtr(tree));
}

TreeJob::~TreeJob() {
  job->RemoveChildSolution(DaValue(kRootItemKey));
  if (drive) drive->CloseSession(1);
}

void TreeJob::MakeFolder(const std::string& relative) const {
  // Makes one level: for "a/b", "a" has to exist already.
  std::filesystem::create_directory(*this / relative);
}

void TreeJob::MakeFile(const std::string& relative, const std::string& content) const {
  WriteFile(*this / relative, content);
}

bool TreeJob::OpenSession() {
  ComPtr<ISyncItemCharacteristics> root;
  if (Failed(drive->OpenSession(root.Out(), nullptr))) return false;
  return tree->CreateSyncItemCharacteristics(root.Get());
}

CID TreeJob::KeyOf(const std::string& name) const {
  CID key = NullCID;
  EXPECT_EQ(AttributeIDFromName(name.c_str(), &key, m_bFoldCase), S_OK);
  return key;
}

// Finds or creates the controller for a key. An existing one comes back unchanged; a new one is
// kept alive by the parent's children solution, so the returned pointer is borrowed.
CSlnDoItemSync* ChildItemController(CSlnDoAssocSync& job, CSlnDoItemSync& parent, const CID& key) {
  if (!parent.m_SlnDoChildrenSyncPtr.Peek())
    parent.ActivateChildSolution(DaValue(kChildrenKey), CSPtr(MakeNewObject<CSlnDoChildrenSync>()));
  CSlnDoChildrenSync* children = parent.m_SlnDoChildrenSyncPtr.Peek();
  if (auto* existing =
          dynamic_cast<CSlnDoItemSync*>(children->GetChildSolution(DaValue(key)).Get()))
    return existing;
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  item->m_ItemKey = key;
  item->m_SlnDoAssocSyncWPtr.Assign(&job);
  // As the item's analysis does when it starts.
  item->m_bNoItemError = 1;
  children->ActivateChildSolution(DaValue(key), CSPtr(item));
  return item.Peek();
}

// A null parent means the root item, so "docs/a.txt" is reached with Item("a.txt", Item("docs")).
CSlnDoItemSync* TreeJob::Item(const std::string& name, CSlnDoItemSync* parent) {
  return ChildItemController(*job.Peek(), parent ? *parent : *rootItem.Peek(), KeyOf(name));
}

CSlnConcreteItem* TreeJob::Copy(CSlnDoItemSync* item) {
  return CopiesOf(item)->GetOrCreateConcreteItem(folder.Peek()).Peek();
}

bool TreeJob::Prepare(CSlnDoItemSync* item) { return PrepareAll({item}); }

// Sets the targets of the whole list before waiting, so the copies prepare side by side. True
// means that none is still preparing, not that they reached kPrepared, so callers check the state
// themselves; false means the 60 seconds ran out.
bool TreeJob::PrepareAll(const std::vector<CSlnDoItemSync*>& items) {
  std::vector<CSlnConcreteItems*> sets;
  for (CSlnDoItemSync* item : items) {
    sets.push_back(CopiesOf(item));
    sets.back()->SetTargetState(CSlnConcreteItem::kPrepared);
  }
  return PumpUntil(
      [&sets] {
        return std::none_of(sets.begin(), sets.end(), [](CSlnConcreteItems* copies) {
          return copies->CurrentState() == CSlnConcreteItem::kPreparing;
        });
      },
      std::chrono::seconds(60));
}

// A message without an error object gives an empty text here and 0 in MessageGroups, so the two
// lists keep matching positions.
std::vector<std::string> TreeJob::MessageTexts() const {
  std::vector<std::string> texts;
  for (CUserMessage* message : MessagesOf(job.Peek())) {
    std::string text;
    if (CStdError* error = message->m_StdErrorPtr.Peek())
      GetStringObjectText(error->GetMember(EATTR_MSG_TXT), text);
    texts.push_back(text);
  }
  return texts;
}

std::vector<int64_t> TreeJob::MessageGroups() const {
  std::vector<int64_t> groups;
  for (CUserMessage* message : MessagesOf(job.Peek())) {
    CStdError* error = message->m_StdErrorPtr.Peek();
    groups.push_back(error ? error->GetMember(EATTR_SYNC_ITEM_GROUP_ERROR_ID).GetInt() : 0);
  }
  return groups;
}

}  // namespace qv::test
