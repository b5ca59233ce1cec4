// Moving a storage's item out of the way without losing it: renamed beside
// itself, in its own folder, under the first free name of "<name>",
// "<name>-2", "<name>-3", ... A file is never copied aside and left in place:
// whoever reads the place next finds it free.
#pragma once

#include <cstdint>
#include <string>

#include "engine/operations/IOOperations.h"

class CSlnIOSetAsideSyncItemOperation : public CSlnIOSyncItemOperation {
  QV_DECLARE_CLASS(CSlnIOSetAsideSyncItemOperation, CSlnIOSyncItemOperation)
 public:
  int32_t IsInputTask() override { return 0; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_write" with the item's text.
  std::string GetErrorDescription() override;

  std::string m_StrAsideName;  // the first name tried
  std::string m_StrKeptAs;     // the display path the item took, once done
};
