/*
 * Helpers that carry a storage's result, warning, buffer and change policy between storages and
 * operations.
 */
#include "engine/operations/StorageOperationSupport.h"

#include "platform/ComErrorInfo.h"
#include "storage/StorageResults.h"

void KeepStorageResult(CBackgroundTask& task, qv::HRESULT result) {
  // A plain success clears the thread's error information, so texts left by an earlier call are
  // not taken for this one's.
  if (!qv::Failed(result) && !qv::IsStatusWithErrorInfo(result)) qv::SetErrorInfo(nullptr);
  task.SetResult(result);
}

bool AddStorageWarning(CSlnSystemOperation& operation, const CBackgroundTask& task) {
  if (!qv::IsStatusWithErrorInfo(task.Result())) return true;
  return operation.AddUserMessageLine(task.Message(), kSeverityActionDone);
}

qv::ComPtr<qv::ISyncBuffer> SyncBufferOf(const DaValue& value) {
  return value.IsCom() ? qv::QueryAs<qv::ISyncBuffer>(value.GetCom())
                       : qv::ComPtr<qv::ISyncBuffer>();
}

bool TakesChangesAtClose(qv::ISyncPhysicalSystem* storage) {
  const qv::ComPtr<qv::ISyncStoragePolicy> policy = qv::QueryAs<qv::ISyncStoragePolicy>(storage);
  // A storage without the policy interface gives false.
  return policy && policy->AcceptanceChangesPolicy() == 0;
}
