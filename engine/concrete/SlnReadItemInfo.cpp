/*
 * Reads a folder's listing in a background task and takes the result over once the task has ended.
 * StartDoingImpl gives the task its own references to the storage and the location, both of which
 * must be set by then. The task fills only its own fields, and OnAfterThreadTaskFinishedImpl moves
 * them into the operation or passes a failure to the error rules.
 */
#include "engine/concrete/SlnReadItemInfo.h"

#include <memory>
#include <utility>

#include "framework/errors/GeneralError.h"
#include "platform/ErrorCodes.h"
#include "settings/localisation/LocText.h"
#include "storage/values/AttributeFactory.h"
#include "storage/values/AttributeHelpers.h"

QV_REGISTER_CLASS(CSlnReadItemInfo)

namespace {

bool IsNotFound(qv::HRESULT result) {
  return result == qv::HResultFromWin32(2) || result == qv::HResultFromWin32(3);
}

// Lists the folder on the worker. It touches only its own fields and the
// storage handed to it.
class CReadItemInfoTask final : public CBackgroundTask {
 public:
  CReadItemInfoTask(qv::ComPtr<qv::ISyncPhysicalSystem> storage,
                    qv::ComPtr<qv::ISyncPathAttribute> location, bool missingIsNoError)
      : m_spStorage(std::move(storage)),
        m_spLocation(std::move(location)),
        m_bMissingIsNoError(missingIsNoError) {}

  void Run() override {
    qv::SyncFindHandle handle = nullptr;
    qv::ComPtr<qv::ISyncItemCharacteristics> item;
    const qv::HRESULT first = m_spStorage->FindFirstItem(m_spLocation.Get(), &handle, item.Out());
    if (qv::Failed(first)) {
      // A missing item that is allowed ends as success with found still false; without that
      // permission the same result is a failure like the others.
      SetResult(m_bMissingIsNoError && IsNotFound(first) ? qv::S_OK : first);
      return;
    }
    // An empty folder counts as found too: the first call succeeds without giving an item, and
    // children stays null.
    found = true;
    const qv::HRESULT listed = Collect(handle, std::move(item));
    // Reached on each way out of Collect, also after a cancel or a failure halfway through the
    // listing.
    if (handle) m_spStorage->FindCloseItem(handle);
    SetResult(listed);
  }

  bool found = false;
  qv::ComPtr<qv::ISyncObjectList> children;  // null when the folder is empty

 private:
  qv::HRESULT Collect(qv::SyncFindHandle& handle, qv::ComPtr<qv::ISyncItemCharacteristics> item) {
    while (item) {
      if (!children && qv::Failed(qv::CreateObjectList(children.Out()))) return qv::E_OUTOFMEMORY;
      if (const qv::HRESULT added = children->AddTail(item.Get()); qv::Failed(added)) return added;
      if (PollCancel()) return kTaskNotStarted;
      // Emptied so that the loop ends when FindNextItem succeeds without giving an item.
      item.Reset();
      if (const qv::HRESULT next = m_spStorage->FindNextItem(&handle, item.Out()); qv::Failed(next))
        return next;
    }
    return qv::S_OK;
  }

  qv::ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  qv::ComPtr<qv::ISyncPathAttribute> m_spLocation;
  bool m_bMissingIsNoError;
};

}  // namespace

void CSlnReadItemInfo::DeactivateSolution() {
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_spItemLocation.Reset();
  m_spChildren.Reset();
  m_bItemFound = false;
}

void CSlnReadItemInfo::StartDoingImpl() {
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem || !m_spItemLocation) {
    QV_GENERAL_ERROR("Logic:CSlnReadItemInfo::StartDoingImpl");
    return;
  }
  // A repeated run that fails must not leave the previous run's children on show.
  m_spChildren.Reset();
  m_bItemFound = false;
  RunThreadTask(std::make_unique<CReadItemInfoTask>(m_spPhysicalSystem, m_spItemLocation,
                                                    m_bMissingIsNoError != 0));
}

void CSlnReadItemInfo::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CReadItemInfoTask>();
  if (!task) {
    QV_GENERAL_ERROR("Logic:CSlnReadItemInfo::OnAfterThreadTaskFinishedImpl");
    return;
  }
  if (qv::Failed(task->Result())) {
    // The rules end the read (skipped: not succeeded), retry it or ask.
    HandleOperationError(*task, 1);
    return;
  }
  // The results are in place before the state says done, for whoever reacts to that change. A
  // listing that failed halfway never gets here.
  m_bItemFound = task->found;
  m_spChildren = std::move(task->children);
  SetCurrentState(kOperationDone);
}

std::string CSlnReadItemInfo::GetErrorDescription() {
  return GetLocText1(CID("msg_err_read_item_info"), GetSyncItemDefinition());
}

std::string CSlnReadItemInfo::GetSyncItemDefinition() {
  std::string text;
  qv::ComPtr<qv::ISyncAttribute> readable;
  if (m_spItemLocation && qv::Succeeded(m_spItemLocation->GetHumanReadableName(readable.Out())))
    qv::GetStringAttributeText(readable.Get(), text);
  return text;
}
