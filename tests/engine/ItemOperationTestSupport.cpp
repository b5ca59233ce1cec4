/*
 * Builds a sync job with several storage-backed sides and runs single operations on it. The
 * constructor links job, host and root item first, because AddSide reaches each side's tree
 * through the copies of the root item. The calls that add a side differ in the storage they make
 * and meet in AddSide, which opens the session and returns the index that the item calls expect.
 * Copies then get their state from a fresh listing, and Run starts an operation under the host and
 * pumps the loop until it is done or asks a question.
 */
#include "tests/engine/ItemOperationTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "storage/StorageKinds.h"
#include "storage/archive/ArchivePerItem.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace qv::test {
namespace {

// The storage is created without a location and gets it as a leg of its path definition; the
// session stays closed until AddSide opens it.
ComPtr<ISyncPhysicalSystem> NewStorageOf(int32_t type, const std::string& location) {
  ISyncPhysicalSystem* made = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(type), &made), S_OK);
  const auto storage = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  if (storage) {
    EXPECT_EQ(storage->AddLegToPathDefinition(location.c_str(), nullptr), S_OK);
  }
  return storage;
}

// The items of a folder below the storage's root (one name, or the root
// itself when empty) with their names, in listing order.
std::vector<std::pair<std::string, ComPtr<ISyncItemCharacteristics>>> ListFolder(
    ISyncPhysicalSystem* storage, const std::string& relative) {
  std::vector<std::pair<std::string, ComPtr<ISyncItemCharacteristics>>> items;
  ComPtr<ISyncPathAttribute> folder;
  EXPECT_EQ(storage->GetSpecialPath(kSpecialPathRoot, folder.Out()), S_OK);
  if (!relative.empty()) {
    ComPtr<ISyncAttribute> leaf;
    ComPtr<ISyncPathAttribute> below;
    EXPECT_EQ(MakeStringAttribute(NullCID, relative.c_str(), leaf), S_OK);
    EXPECT_EQ(storage->CreatePathAttribute(leaf.Get(), folder.Get(), below.Out()), S_OK);
    folder = below;
  }
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  // A failed first call gives an empty list and no test failure, so callers see an unreadable
  // folder just like an empty one.
  if (Failed(storage->FindFirstItem(folder.Get(), &handle, item.Out()))) return items;
  while (item) {
    ComPtr<ISyncAttribute> name;
    std::string text;
    if (Succeeded(item->GetElement(kItemFileName, name.Out())))
      GetStringAttributeText(name.Get(), text);
    items.emplace_back(text, item);
    // The loop ends on a null item as well as on a failure, so the old item is dropped before a
    // call that may leave the pointer unset.
    item.Reset();
    if (Failed(storage->FindNextItem(&handle, item.Out()))) break;
  }
  if (handle) storage->FindCloseItem(handle);
  return items;
}

}  // namespace

ItemJob::ItemJob() {
  job = MakeNewObject<CSlnDoAssocSync>();
  host = NewNode<COperationHost>();
  host->m_wpJob.Assign(job.Peek());
  rootItem = MakeNewObject<CSlnDoItemSync>();
  rootItem->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  rootItem->m_bNoItemError = 1;
  job->ActivateChildSolution(DaValue(CID("test:root")), CSPtr(rootItem));
}

// Operations and items are removed before the sessions close, so none of them is left under the
// host or the job while its storage shuts down.
ItemJob::~ItemJob() {
  host->RemoveAllChildSolutions();
  job->RemoveAllChildSolutions();
  for (ItemSide& side : sides)
    if (side.storage) side.storage->CloseSession(1);
}

size_t ItemJob::AddDriveSide(const std::string& name) {
  const std::string root = m_Scratch / name;
  // The result is not checked: a folder that exists already is used with what it holds.
  mkdir(root.c_str(), 0755);
  return AddDriveSideAt(root);
}

size_t ItemJob::AddDriveSideAt(const std::string& folder) {
  return AddSide(NewStorageOf(storage_type::kFixedDrive, folder), folder);
}

size_t ItemJob::AddArchiveSide(const std::string& name) {
  const std::string archive = m_Scratch / (name + ".zip");
  // Only the path is handed over; no archive file is created at this point.
  return AddSide(NewStorageOf(storage_type::kLocalArchive, archive), archive);
}

size_t ItemJob::AddPerItemSide(const std::string& name) {
  const std::string root = m_Scratch / name;
  mkdir(root.c_str(), 0755);
  ComPtr<ISyncStorage> layer;
  EXPECT_EQ(CSyncStorageArchivePerItem::CreateInstance(layer.Out()), S_OK);
  EXPECT_EQ(layer->InitializePhysicalSystem(NewStorageOf(storage_type::kFixedDrive, root).Get()),
            S_OK);
  // The layer, not the drive below it, becomes the side's storage, so listings and operations go
  // through it. The last argument sets the tree's layer state to 1, where the other kinds of side
  // leave it at 0.
  return AddSide(ComPtr<ISyncPhysicalSystem>(layer), root, 1);
}

size_t ItemJob::AddScriptedSide(const std::string& name, ComPtr<CScriptedStorage>& scripted) {
  const std::string root = m_Scratch / name;
  mkdir(root.c_str(), 0755);
  scripted = ComPtr<CScriptedStorage>(
      NewComObject<CScriptedStorage>(NewStorageOf(storage_type::kFixedDrive, root)));
  // The session opens while the table of answers is still empty, so scripted answers take effect
  // only once the test fills them in afterwards.
  return AddSide(ComPtr<ISyncPhysicalSystem>(scripted.Get()), root);
}

size_t ItemJob::AddSide(ComPtr<ISyncPhysicalSystem> storage, const std::string& root,
                        int32_t layerState) {
  ItemSide side;
  side.storage = std::move(storage);
  side.root = root;
  side.folder = MakeNewObject<CSyncSuperTreeDoc>();
  // The tree ID is made from the root path, so two sides over the same folder would carry the same
  // ID.
  side.folder->m_cidTreeID = CID(root);
  CTTPtr<CSyncTreeDoc> document = MakeNewObject<CSyncTreeDoc>();
  document->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  side.folder->AddTail(DaValue(document));
  side.tree = CTTPtr<CSlnConcreteTree>(dynamic_cast<CSlnConcreteTree*>(
      CopiesOf(rootItem.Peek())->GetOrCreateConcreteItem(side.folder.Peek()).Peek()));
  EXPECT_TRUE(side.tree.Peek());
  side.tree->m_spPhysicalSystem = side.storage;
  side.tree->m_nSecurityLayerState = layerState;
  side.tree->m_cidCharacteristicsClass = CFileSystemSimilarCharacteristics::ClassKey();
  // Opening the session hands back the root's own characteristics, and the root copy takes its
  // state from them instead of from a listing.
  ComPtr<ISyncItemCharacteristics> rootState;
  EXPECT_EQ(side.storage->OpenSession(rootState.Out(), nullptr), S_OK);
  EXPECT_TRUE(side.tree->CreateSyncItemCharacteristics(rootState.Get()));
  // The index is the position in the vector. A reference to a side must not be kept across this
  // call, as push_back may move the elements.
  sides.push_back(std::move(side));
  return sides.size() - 1;
}

CSlnDoItemSync* ItemJob::Item(const std::string& name, CSlnDoItemSync* parent) {
  CID key = NullCID;
  EXPECT_EQ(AttributeIDFromName(name.c_str(), &key, false), S_OK);
  return ChildItemController(*job.Peek(), parent ? *parent : *rootItem.Peek(), key);
}

CSlnConcreteItem* ItemJob::Copy(CSlnDoItemSync* item, size_t side) {
  // The index must be one that adding a side returned; the access is unchecked.
  return CopiesOf(item)->GetOrCreateConcreteItem(sides[side].folder.Peek()).Peek();
}

// Only the root folder is listed and names are compared exactly, so the name must be that of a
// direct child in the listing's own spelling.
CSlnConcreteItem* ItemJob::Described(const std::string& name, size_t side) {
  CSlnConcreteItem* copy = Copy(Item(name), side);
  // As the tree's listing finds it: a layer tells the item's form there only.
  for (const auto& [listedName, item] : ListFolder(sides[side].storage.Get(), ""))
    if (listedName == name) {
      EXPECT_TRUE(copy->CreateSyncItemCharacteristics(item.Get()));
      return copy;
    }
  EXPECT_TRUE(copy->CreateMissingCharacteristics());
  return copy;
}

// Nothing checks that `relative` and `parent` mean the same folder; the caller must pass a
// matching pair, or the items end up below the wrong parent.
std::map<std::string, CSlnDoItemSync*> ItemJob::DescribeFolder(size_t side,
                                                               const std::string& relative,
                                                               CSlnDoItemSync* parent) {
  std::map<std::string, CSlnDoItemSync*> items;
  for (const auto& [name, listed] : ListFolder(sides[side].storage.Get(), relative)) {
    CSlnDoItemSync* item = Item(name, parent);
    EXPECT_TRUE(Copy(item, side)->CreateSyncItemCharacteristics(listed.Get()));
    items[name] = item;
  }
  return items;
}

void ItemJob::Start(CSlnSystemOperation* operation) {
  // The counter gives each operation its own key, operation-1, operation-2 and so on. The
  // operation is placed under the host before its target state is set, so it has its host when it
  // begins to work.
  host->ActivateChildSolution(DaValue(CID("operation-" + std::to_string(++m_nOperations))),
                              CSPtr(operation));
  operation->SetTargetState(CSlnBase::kOperationDone);
}

bool ItemJob::Run(CSlnSystemOperation* operation) {
  Start(operation);
  PumpUntil([operation] {
    return operation->CurrentState() == CSlnBase::kOperationDone ||
           operation->QuestionMessage().Peek() != nullptr;
  });
  // Done is a state and not a success: an operation that ended with an error also gives true, and
  // WentToErrorRules tells the difference.
  return operation->CurrentState() == CSlnBase::kOperationDone;
}

std::vector<std::string> ItemJob::Lines(int32_t severity) {
  std::vector<std::string> texts;
  for (const RecordedLine& line : host->lines)
    if (line.severity == severity) texts.push_back(line.text);
  return texts;
}

bool WentToErrorRules(CSlnSystemOperation* operation) {
  return operation->QuestionMessage().Peek() != nullptr ||
         operation->m_StdErrorPtr.Peek() != nullptr;
}

}  // namespace qv::test
