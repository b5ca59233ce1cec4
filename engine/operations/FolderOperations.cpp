/*
 * Carries out the making and deleting of one item on a storage. An operation's Initialize takes
 * the item and its storage, StartDoingImpl hands the storage call to a background task, and
 * OnAfterThreadTaskFinishedImpl takes the task's result back. Only after a result that passes is
 * the item's characteristics object replaced or marked missing, the bytes counted and the done
 * state set, in that order. A failed step returns early and leaves the operation short of the done
 * state.
 */
#include "engine/operations/FolderOperations.h"

#include <memory>
#include <utility>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/operations/OperationTree.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CSlnCreateCollection)
QV_REGISTER_CLASS(CSlnDeleteItem)

namespace {

// Both operations report this same size whatever the item holds, so deleting a huge file moves the
// job's progress as far as making an empty folder.
constexpr uint64_t kFolderActionBytes = 204800;

// Holds its own references to the storages, the path and the policy, so the run does not depend on
// the operation's members, which DeactivateSolution may reset.
class CCreateCollectionTask final : public CBackgroundTask {
 public:
  // `fileInTheWay`: a file holds the folder's name in the target; it goes
  // as a replaced file goes, through `policy`.
  CCreateCollectionTask(qv::ComPtr<qv::ISyncPhysicalSystem> target,
                        qv::ComPtr<qv::ISyncPhysicalSystem> source,
                        qv::ComPtr<qv::ISyncPathAttribute> path, bool fileInTheWay,
                        qv::ComPtr<qv::ISyncVersionPolicy> policy)
      : m_spTarget(std::move(target)),
        m_spSource(std::move(source)),
        m_spPath(std::move(path)),
        m_bFileInTheWay(fileInTheWay),
        m_spPolicy(std::move(policy)) {}

  void Run() override {
    // When the file cannot go, no folder is made and the item fails.
    if (m_bFileInTheWay) {
      // The file has to go before CreateCollection, because it holds the same path. The policy is
      // null when the item's tree is no qv::IOperationTree.
      const qv::HRESULT removed = m_spTarget->DeleteItem(m_spPath.Get(), m_spPolicy.Get());
      if (qv::Failed(removed)) {
        qv::SetItemTaskResult(*this, removed);
        return;
      }
    }
    qv::SetItemTaskResult(
        *this, m_spTarget->CreateCollection(m_spSource.Get(), m_spPath.Get(), m_spCreated.Out()));
  }

  // Filled by Run and read by the operation once the task has finished; it stays empty when the
  // run stopped at the file in the way.
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spCreated;

 private:
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spTarget;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spSource;
  qv::ComPtr<qv::ISyncPathAttribute> m_spPath;
  bool m_bFileInTheWay;
  qv::ComPtr<qv::ISyncVersionPolicy> m_spPolicy;
};

class CDeleteItemTask final : public CBackgroundTask {
 public:
  CDeleteItemTask(qv::ComPtr<qv::ISyncPhysicalSystem> storage,
                  qv::ComPtr<qv::ISyncPathAttribute> path,
                  qv::ComPtr<qv::ISyncVersionPolicy> policy, int32_t isFolder)
      : m_spStorage(std::move(storage)),
        m_spPath(std::move(path)),
        m_spPolicy(std::move(policy)),
        m_bIsFolder(isFolder) {}

  void Run() override {
    // A deleted file may be kept as a version; a folder's files went one by one.
    qv::SetItemTaskResult(*this, m_bIsFolder
                                     ? m_spStorage->DeleteCollection(m_spPath.Get())
                                     : m_spStorage->DeleteItem(m_spPath.Get(), m_spPolicy.Get()));
  }

 private:
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  qv::ComPtr<qv::ISyncPathAttribute> m_spPath;
  qv::ComPtr<qv::ISyncVersionPolicy> m_spPolicy;
  int32_t m_bIsFolder;
};

// The done line of a folder action: none after a failure, so that a failed
// action never reads as done.
bool FolderActionDoneLine(CSlnUnarySyncItemOperation& operation, const CID& plain, const CID& mark,
                          std::string& text) {
  // The state is asked before the task: a done operation gives the item's definition alone,
  // without a look at the task.
  if (operation.CurrentState() == CSlnBase::kOperationDone) {
    text = operation.GetSyncItemDefinition();
    return true;
  }
  // Short of the done state the task's result decides. With no task or a failed result, text is
  // left as the caller passed it.
  const CBackgroundTask* task = operation.ThreadTaskBody();
  if (!task || qv::Failed(task->Result())) return false;
  text = GetLocText1(qv::ItemTextKey(operation.m_spPhysicalSystem.Get(), plain, mark),
                     operation.GetSyncItemDefinition());
  return true;
}

}  // namespace

bool CSlnCreateCollection::Initialize(CSlnConcreteItem* item, CSlnConcreteItem* otherItem) {
  constexpr const char* kPlace = "CSlnCreateCollection::Initialize";
  if (!otherItem || !item) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  m_spConcreteItem = CTTPtr<CSlnConcreteItem>(item);
  if (!TakeStorageOfItem(item, kPlace)) return false;
  // An empty pointer counts as a failure even when the call returns true, since the task later
  // passes this storage to CreateCollection.
  if (!otherItem->GetPhysicalSystem(m_spSourcePhysicalSystem) || !m_spSourcePhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  return true;
}

void CSlnCreateCollection::DeactivateSolution() {
  CSlnUnarySyncItemOperation::DeactivateSolution();
  m_spSourcePhysicalSystem.Reset();
}

void CSlnCreateCollection::StartDoingImpl() {
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem || !m_spPathAttribute) {
    QV_GENERAL_ERROR("CSlnCreateCollection::StartDoingImpl");
    return;
  }
  SetActivityMessage(ItemText(CID("msg_creating_folder"), CID("msg_mark_creating_folder")));
  // Building the activity text can leave an error pending; the storage is then not touched.
  if (HasPendingError()) return;
  // A file of the folder's name, which another folder replaced by a folder,
  // goes first, kept as a version the way a replaced file is.
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  // True only for a known, present item that cannot have children. If the target holds a file "a"
  // where the winner has a folder "a", the file is deleted first; if "a" is missing there, only
  // the folder is made.
  const bool fileInTheWay = state && !state->IsMissing() && !state->GetCanHaveChildrenState();
  const CTTPtr<CSlnConcreteItem> tree = item ? item->GetConcreteTree() : CTTPtr<CSlnConcreteItem>();
  // A null tree or one of another type gives null here, and the task then runs with a null policy.
  auto* concreteTree = dynamic_cast<qv::IOperationTree*>(tree.Peek());
  RunThreadTask(std::make_unique<CCreateCollectionTask>(
      m_spPhysicalSystem, m_spSourcePhysicalSystem, m_spPathAttribute, fileInTheWay,
      concreteTree ? concreteTree->ChangeVersionPolicy() : nullptr));
}

std::string CSlnCreateCollection::GetStatusText() {
  return qv::ItemStatusText(*this, CID("str_created"));
}

uint64_t CSlnCreateCollection::GetProgressSize() { return kFolderActionBytes; }

void CSlnCreateCollection::OnAfterThreadTaskFinishedImpl() {
  constexpr const char* kPlace = "CSlnCreateCollection::OnAfterThreadTaskFinishedImpl";
  auto* task = ThreadTaskBodyAs<CCreateCollectionTask>();
  if (!task) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!qv::TakeItemTaskResult(*this, *task)) return;
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  // The order of the tests matters: the characteristics returned by the storage and the item are
  // both checked before the item is asked to build its new state from them.
  if (!task->m_spCreated || !item ||
      !item->CreateSyncItemCharacteristics(task->m_spCreated.Get())) {
    // An error already pending tells more than the general one, so it is kept.
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  qv::AddDoneBytesOfItem(*this);
  SetCurrentState(kOperationDone);
}

bool CSlnCreateCollection::GetActionDoneLogMessage(std::string& text) {
  return FolderActionDoneLine(*this, CID("log_created"), CID("log_marked_create"), text);
}

std::string CSlnCreateCollection::GetErrorDescription() {
  return GetLocText1(CID("msg_err_create_collection"), GetSyncItemDefinition());
}

bool CSlnDeleteItem::Initialize(CSlnConcreteItem* item) {
  constexpr const char* kPlace = "CSlnDeleteItem::Initialize";
  // Forgets a size measured earlier, so that an operation set up again for another item measures
  // that one.
  m_nDataSize = -1;
  if (!item) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  m_spConcreteItem = CTTPtr<CSlnConcreteItem>(item);
  return TakeStorageOfItem(item, kPlace);
}

void CSlnDeleteItem::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnDeleteItem::StartDoingImpl";
  if (!BeginRun()) return;
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  if (!item || !m_spPhysicalSystem || !m_spPathAttribute) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  SetActivityMessage(
      ItemText(CID("msg_deleting_file_or_folder"), CID("msg_mark_deleting_file_or_folder")));
  if (HasPendingError()) return;
  CSyncItemBaseCharacteristics* state = item->m_SyncItemCharacteristicsPtr.Peek();
  const CTTPtr<CSlnConcreteItem> tree = item->GetConcreteTree();
  // The state tells a file from a folder and the tree supplies the policy, so the deletion does
  // not start without both.
  if (!state || !tree.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  auto* concreteTree = dynamic_cast<qv::IOperationTree*>(tree.Peek());
  // The flag is brought to 1 or 0 here. The policy is handed over for a folder too, but Run uses
  // it for files only.
  RunThreadTask(std::make_unique<CDeleteItemTask>(
      m_spPhysicalSystem, m_spPathAttribute,
      concreteTree ? concreteTree->DeleteVersionPolicy() : nullptr,
      state->GetCanHaveChildrenState() != 0 ? 1 : 0));
}

std::string CSlnDeleteItem::GetStatusText() {
  return qv::ItemStatusText(*this, CID("str_deleted"));
}

uint64_t CSlnDeleteItem::GetProgressSize() { return kFolderActionBytes; }

int32_t CSlnDeleteItem::GetDataSize(uint64_t& size) {
  size = 0;
  // -1 means not measured yet, so a size of 0 is a valid kept result and is not worked out again.
  if (m_nDataSize != -1) {
    size = static_cast<uint64_t>(m_nDataSize);
    return kDataDeleted;
  }
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state) {
    QV_GENERAL_ERROR("CSlnDeleteItem::GetDataSize");
    return kNoDataSize;
  }
  int64_t total = 0;
  if (state->GetCanHaveChildrenState() == 0) {
    total = state->GetFileSize();
  } else if (const CUnivMap* children = state->GetChildrenMap()) {
    // Sub-folders are deletions of their own; only the files directly inside count.
    for (Position at = children->GetFirstPosition(); at;) {
      // GetNextValue also moves the position on, which is what ends the loop; an entry that is no
      // characteristics object is skipped.
      CSyncItemBaseCharacteristics* child = AsCharacteristics(children->GetNextValue(at));
      if (child && child->GetCanHaveChildrenState() == 0) total += child->GetFileSize();
    }
  }
  m_nDataSize = total;
  size = static_cast<uint64_t>(total);
  return kDataDeleted;
}

void CSlnDeleteItem::OnAfterThreadTaskFinishedImpl() {
  constexpr const char* kPlace = "CSlnDeleteItem::OnAfterThreadTaskFinishedImpl";
  const CBackgroundTask* task = ThreadTaskBody();
  if (!task) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!qv::TakeItemTaskResult(*this, *task)) return;
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The characteristics object stays with the item and is only marked, after the storage has
  // reported the deletion as successful.
  state->SetMissing();
  qv::run::CountDeletedItem(*this);
  qv::AddDoneBytesOfItem(*this);
  SetCurrentState(kOperationDone);
}

bool CSlnDeleteItem::GetActionDoneLogMessage(std::string& text) {
  return FolderActionDoneLine(*this, CID("log_deleted"), CID("log_mark_deleted"), text);
}

std::string CSlnDeleteItem::GetErrorDescription() {
  return GetLocText1(CID("msg_err_delete_collection"), GetSyncItemDefinition());
}
