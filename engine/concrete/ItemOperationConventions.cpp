/*
 * Holds the steps that item operations share: setting a task's result, turning it into an error or
 * a warning line, and counting progress bytes. A task's body ends with SetItemTaskResult;
 * afterwards the operation can call TakeItemTaskResult, which goes on to AddStorageWarningLine
 * when the task did not fail.
 */
#include "engine/concrete/ItemOperationConventions.h"

#include "framework/errors/ErrorInfoTexts.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageResults.h"

namespace qv {

void SetItemTaskResult(CBackgroundTask& task, HRESULT result) {
  if (Succeeded(result) && !IsStatusWithErrorInfo(result)) {
    // A stale error info of an earlier call must not pass for this answer's.
    TakeThreadErrorInfo();
  }
  task.SetResult(result);
}

int32_t AcceptanceChangesPolicyOf(ISyncPhysicalSystem* storage) {
  const ComPtr<ISyncStoragePolicy> policy = QueryAs<ISyncStoragePolicy>(storage);
  return policy ? policy->AcceptanceChangesPolicy() : 1;
}

bool TakeItemTaskResult(CSlnSystemOperation& operation, const CBackgroundTask& task,
                        int32_t buttonFlag) {
  if (Failed(task.Result())) {
    operation.HandleOperationError(task, buttonFlag);
    return false;
  }
  return AddStorageWarningLine(operation, task);
}

bool AddStorageWarningLine(CSlnSystemOperation& operation, const CBackgroundTask& task) {
  // True here means that there is nothing to report and the caller may go on.
  if (!IsStatusWithErrorInfo(task.Result())) return true;
  return operation.AddUserMessageLine(task.Message(), kSeverityActionDone);
}

void AddDoneBytesOfItem(CSlnSystemOperation& operation) {
  if (operation.m_bCountProgressOnSkip) operation.AddProgressBytes(operation.GetProgressSize());
}

void CountedItemBytes::CountUpTo(CSlnSystemOperation& operation, uint64_t bytes) {
  // Takes running totals, not increments: 100 and then 250 add 100 and 150, and a later 200 adds
  // nothing, so the count does not go back.
  if (bytes <= m_nCounted) return;
  operation.AddProgressBytes(bytes - m_nCounted);
  m_nCounted = bytes;
}

int32_t TransferredSizeOf(CSlnConcreteItem* item, const char* place, uint64_t& size) {
  size = 0;
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state) {
    QV_GENERAL_ERROR(place);
    return kNoDataSize;
  }
  const int64_t bytes = state->GetFileSize();
  // A negative size counts as 0; cast as it is, it would become a huge unsigned number.
  size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  return kDataTransferred;
}

std::string ItemStatusText(const CSlnSystemOperation& operation, const CID& word) {
  return GetLocText(operation.m_bSucceeded ? word : CID("str_not_available"));
}

}  // namespace qv
