#include "engine/operations/ConfigStoreOperations.h"

#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/stores/ConfigDataMasters.h"

QV_REGISTER_CLASS(CSlnIOReadRegistryOperation)
QV_REGISTER_CLASS(CSlnIOWriteRegistryOperation)

namespace {

// One run of either operation: the activity, the checks, the store call in
// a context of its own, then done or the question. A write without bytes
// (`hasInput` false) stops with a General Error: handing the store none would
// remove the value it keeps.
template <typename Call>
void RunStoreCall(CSlnIORegistryOperation& operation, const char* activityKey, const char* place,
                  bool hasInput, Call&& call) {
  if (!operation.BeginRun()) return;
  if (!operation.SetActivityMessage(GetLocText(CID(activityKey))) ||
      !operation.PublishActivityMessage())
    return;
  if (operation.m_ConfigKeyID == NullCID || !hasInput) {
    QV_GENERAL_ERROR(place);
    return;
  }
  // Looked up in the caller's context, so that a missing store is reported
  // and not dropped with the store's own errors.
  CConfigDataMasterBase* store = CAggregatedConfigDataMaster::Opened();
  if (!store) {
    if (!HasPendingError()) QV_GENERAL_ERROR(place);
    return;
  }
  {
    ScopedErrorContext storeContext;
    call(*store);
    if (storeContext.HasError()) {
      CSPtr error;
      CStdCtx::DetachError(storeContext.Holder(), error);
      auto* failure = static_cast<CStdError*>(error.Get());
      operation.AddErrorPositionMessageToCtx(failure);
      if (HasPendingError()) return;
      operation.m_StdErrorPtr = CTTPtr<CStdError>(failure);
    }
  }
  operation.m_spActivityMessage.Release();
  if (operation.m_StdErrorPtr.Peek())
    operation.QuestionMessageBox(kAnswerSkip | kAnswerRetry);
  else
    operation.SetCurrentState(CSlnBase::kOperationDone);
}

}  // namespace

void CSlnIOReadRegistryOperation::StartDoingImpl() {
  RunStoreCall(*this, "msg_reading_config_data", "CSlnIOReadRegistryOperation::StartDoingImpl",
               true, [this](CConfigDataMasterBase& store) {
                 std::vector<uint8_t> bytes;
                 // A key no member store holds reads as empty bytes.
                 store.ReadConfigBuf(m_ConfigKeyID, bytes);
                 if (HasPendingError()) return;
                 const CSPtr buffer = NewByteBufferObject();
                 SetByteBufferBytes(buffer.Get(), bytes.data(), bytes.size());
                 if (!HasPendingError()) m_DaData = DaValue(buffer);
               });
}

void CSlnIOWriteRegistryOperation::StartDoingImpl() {
  std::vector<uint8_t> bytes;
  const bool hasBytes = GetByteBufferBytes(m_DaData.GetPtr(), bytes);
  RunStoreCall(*this, "msg_writing_config_data", "CSlnIOWriteRegistryOperation::StartDoingImpl",
               hasBytes, [this, &bytes](CConfigDataMasterBase& store) {
                 store.WriteConfigBuf(m_ConfigKeyID, &bytes);
               });
}
