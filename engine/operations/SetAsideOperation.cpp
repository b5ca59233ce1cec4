/*
 * Renames an item within its folder on a background task, trying numbered names until the storage
 * reports one as not there. The operation checks its inputs, starts the task, and on success
 * copies back the path the item now has; a failure goes to the error rules.
 */
#include "engine/operations/SetAsideOperation.h"

#include <cerrno>
#include <memory>
#include <string>

#include "attributes/AttributeHelpers.h"
#include "engine/chunks/ChunkTransfers.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "framework/errors/GeneralError.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"

QV_REGISTER_CLASS(CSlnIOSetAsideSyncItemOperation)

namespace {

using qv::ComPtr;

// The last name tried ends in "-100".
constexpr int kMaxAttempts = 100;

class CSetAsideTask final : public CBackgroundTask {
 public:
  CSetAsideTask(ComPtr<qv::ISyncPhysicalSystem> storage, ComPtr<qv::ISyncPathAttribute> path,
                std::string name)
      : m_spStorage(std::move(storage)), m_spPath(std::move(path)), m_StrName(std::move(name)) {}

  void Run() override { qv::SetItemTaskResult(*this, MoveAside()); }

  std::string m_StrKeptAs;

 private:
  qv::HRESULT MoveAside() {
    ComPtr<qv::ISyncPathAttribute> folder;
    if (qv::Failed(m_spPath->GetParentPath(folder.Out())) || !folder)
      return qv::ReportSyncError(qv::E_FAIL, nullptr, "setaside::parent");
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
      // The number follows the whole name, extension included: "a.txt", then "a.txt-2", then
      // "a.txt-3".
      const std::string name =
          attempt == 1 ? m_StrName : qv::Format("%s-%d", m_StrName.c_str(), attempt);
      ComPtr<qv::ISyncAttribute> nameValue;
      ComPtr<qv::ISyncPathAttribute> aside;
      ComPtr<qv::ISyncItemCharacteristics> found;
      if (qv::Failed(qv::MakeStringAttribute(NullCID, name.c_str(), nameValue)) ||
          qv::Failed(m_spStorage->CreatePathAttribute(nameValue.Get(), folder.Get(), aside.Out())))
        return qv::ReportSyncError(qv::E_FAIL, nullptr, "setaside::name");
      const qv::HRESULT looked = m_spStorage->GetItemCharacteristics(aside.Get(), found.Out());
      // The name is taken, so the next one is tried.
      if (qv::Succeeded(looked) && found) continue;
      // Any other failure leaves open whether the name is free, so the search ends with it instead
      // of risking a move onto an existing item.
      if (qv::Failed(looked) && !qv::MeansNotThere(looked)) return looked;
      // A failing move is returned as it is; no further name is tried.
      const qv::HRESULT moved = m_spStorage->MoveItem(m_spPath.Get(), aside.Get());
      // The item has already moved, so a missing display path falls back to the bare name and is
      // not reported as a failure.
      if (qv::Succeeded(moved) &&
          !qv::GetHumanReadablePathText(m_spStorage.Get(), aside.Get(), m_StrKeptAs))
        m_StrKeptAs = name;
      return moved;
    }
    return qv::ReportSyncError(qv::HResultFromErrno(EEXIST), nullptr, "setaside::taken");
  }

  ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  ComPtr<qv::ISyncPathAttribute> m_spPath;
  std::string m_StrName;
};

}  // namespace

void CSlnIOSetAsideSyncItemOperation::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnIOSetAsideSyncItemOperation::StartDoingImpl";
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem || !m_spPathAttribute || m_StrAsideName.empty()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Emptied first, so a failed run does not show the path of an earlier one.
  m_StrKeptAs.clear();
  RunThreadTask(
      std::make_unique<CSetAsideTask>(m_spPhysicalSystem, m_spPathAttribute, m_StrAsideName));
}

void CSlnIOSetAsideSyncItemOperation::OnAfterThreadTaskFinishedImpl() {
  const auto* task = ThreadTaskBodyAs<CSetAsideTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnIOSetAsideSyncItemOperation::OnAfterThreadTaskFinishedImpl");
    return;
  }
  if (qv::Failed(task->Result())) {
    HandleOperationError(*task, 1);
    return;
  }
  m_StrKeptAs = task->m_StrKeptAs;
  SetCurrentState(kOperationDone);
}

std::string CSlnIOSetAsideSyncItemOperation::GetErrorDescription() {
  return GetLocText1(CID("msg_err_write"), GetSyncItemDefinition());
}
