#include "engine/operations/StorageFileOperations.h"

#include <memory>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/operations/SyncBufferValue.h"
#include "framework/errors/GeneralError.h"
#include "platform/ErrorCodes.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"

QV_REGISTER_CLASS(CSlnIOReadSyncItemOperation)
QV_REGISTER_CLASS(CSlnIOWriteSyncItemOperation)

namespace {

using qv::ComPtr;

// The storage call of either direction. The task holds its own references, so
// it does not depend on the operation while it runs.
class CSyncItemTask final : public CBackgroundTask {
 public:
  CSyncItemTask(bool read, ComPtr<qv::ISyncPhysicalSystem> storage,
                ComPtr<qv::ISyncPathAttribute> path, ComPtr<qv::ISyncBuffer> buffer)
      : m_bRead(read),
        m_spStorage(std::move(storage)),
        m_spPath(std::move(path)),
        m_spBuffer(std::move(buffer)) {}

  void Run() override {
    const qv::HRESULT hr = m_bRead ? m_spStorage->ReadItem(m_spPath.Get(), m_spBuffer.Get())
                                   : m_spStorage->WriteItem(m_spPath.Get(), m_spBuffer.Get());
    qv::SetItemTaskResult(*this, hr);
    // Only after the result took the failure's texts: the look-up has its own.
    if (m_bRead && m_bLookForFolder && qv::Failed(hr)) m_bFolder = IsFolder();
  }

  bool m_bLookForFolder = false;  // a failed read asks whether a folder is in the way
  bool m_bFolder = false;         // it found one

 private:
  bool IsFolder() {
    ComPtr<qv::ISyncItemCharacteristics> found;
    int32_t collection = 0;
    return qv::Succeeded(m_spStorage->GetItemCharacteristics(m_spPath.Get(), found.Out())) &&
           found && qv::Succeeded(found->IsCollection(&collection)) && collection;
  }

  bool m_bRead;
  ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  ComPtr<qv::ISyncPathAttribute> m_spPath;
  ComPtr<qv::ISyncBuffer> m_spBuffer;
};

// The activity line with the item's display text; false, reported, when
// there is no display text.
bool SetItemActivity(CSlnIOSyncItemOperation& operation, const char* key, const char* place) {
  std::string item;
  if (!qv::GetHumanReadablePathText(operation.m_spPhysicalSystem.Get(),
                                    operation.m_spPathAttribute.Get(), item)) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  operation.SetActivityMessage(GetLocText1(CID(key), item));
  return true;
}

// The end of a run that got its task back: failures go to the rules, a
// warning is shown and the operation is done.
template <typename OnFailure>
void CompleteSyncItemRun(CSlnIOSyncItemOperation& operation, const char* place,
                         OnFailure onFailure) {
  const CBackgroundTask* task = operation.ThreadTaskBody();
  if (!task) {
    QV_GENERAL_ERROR(place);
    return;
  }
  if (qv::Failed(task->Result())) {
    onFailure(*task);
    return;
  }
  qv::AddStorageWarningLine(operation, *task);
  operation.SetCurrentState(CSlnBase::kOperationDone);
}

}  // namespace

void CSlnIOReadSyncItemOperation::PostConstruct() {
  CSlnIOSyncItemOperation::PostConstruct();
  m_bMissingIsNoError = 0;
  m_bFolderIsNoError = 0;
  m_bFoundFolder = 0;
}

void CSlnIOReadSyncItemOperation::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnIOReadSyncItemOperation::StartDoingImpl";
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem || !m_spPathAttribute) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  m_DaData.SetNull();
  ComPtr<qv::ISyncBuffer> buffer;
  if (qv::Failed(qv::CreateSyncBuffer(buffer)) || !buffer) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  m_DaData = DaValue(static_cast<qv::IComUnknown*>(buffer.Get()));
  if (!SetItemActivity(*this, "msg_reading_file", kPlace)) return;
  auto task = std::make_unique<CSyncItemTask>(true, m_spPhysicalSystem, m_spPathAttribute, buffer);
  task->m_bLookForFolder = m_bFolderIsNoError != 0;
  RunThreadTask(std::move(task));
}

void CSlnIOReadSyncItemOperation::OnAfterThreadTaskFinishedImpl() {
  m_bFoundFolder = 0;
  CompleteSyncItemRun(*this, "CSlnIOReadSyncItemOperation::OnAfterThreadTaskFinishedImpl",
                      [this](const CBackgroundTask& task) {
                        m_DaData.SetNull();
                        const auto* read = dynamic_cast<const CSyncItemTask*>(&task);
                        m_bFoundFolder = read && read->m_bFolder;
                        if (m_bFoundFolder ||
                            (m_bMissingIsNoError && qv::MeansMissingFileOrDevice(task.Result())))
                          SetCurrentState(kOperationDone);
                        else
                          HandleOperationError(task, 1);
                      });
}

std::string CSlnIOReadSyncItemOperation::GetErrorDescription() {
  return GetLocText1(CID("msg_err_read"), GetSyncItemDefinition());
}

void CSlnIOWriteSyncItemOperation::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnIOWriteSyncItemOperation::StartDoingImpl";
  if (!BeginRun()) return;
  const ComPtr<qv::ISyncBuffer> buffer = SyncBufferOf(m_DaData);
  // A framework object in place of the buffer never reaches the storage.
  if (!m_DaData.IsCom() || !m_spPhysicalSystem || !m_spPathAttribute || !buffer) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!SetItemActivity(*this, "msg_writing_file", kPlace)) return;
  RunThreadTask(
      std::make_unique<CSyncItemTask>(false, m_spPhysicalSystem, m_spPathAttribute, buffer));
}

void CSlnIOWriteSyncItemOperation::OnAfterThreadTaskFinishedImpl() {
  CompleteSyncItemRun(*this, "CSlnIOWriteSyncItemOperation::OnAfterThreadTaskFinishedImpl",
                      [this](const CBackgroundTask& task) { HandleOperationError(task, 1); });
}

std::string CSlnIOWriteSyncItemOperation::GetErrorDescription() {
  return GetLocText1(CID("msg_err_write"), GetSyncItemDefinition());
}
