// One whole file of a storage moved between the storage and memory: a read
// fills a new storage buffer with the file, a write stores a buffer as the
// file. Whatever the backend does to get or put the bytes is its own business.
#pragma once

#include <cstdint>
#include <string>

#include "engine/operations/IOOperations.h"

class CSlnIOReadSyncItemOperation : public CSlnIOSyncItemOperation {
  QV_DECLARE_CLASS(CSlnIOReadSyncItemOperation, CSlnIOSyncItemOperation)
 public:
  void PostConstruct() override;
  int32_t IsInputTask() override { return 1; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_read" with the item's text.
  std::string GetErrorDescription() override;

  // A file, folder or device that is not there ends the read as done, without data.
  int32_t m_bMissingIsNoError = 0;
  // A folder where the file should be ends the read as done, without data,
  // and sets m_bFoundFolder.
  int32_t m_bFolderIsNoError = 0;
  int32_t m_bFoundFolder = 0;
};

class CSlnIOWriteSyncItemOperation : public CSlnIOSyncItemOperation {
  QV_DECLARE_CLASS(CSlnIOWriteSyncItemOperation, CSlnIOSyncItemOperation)
 public:
  int32_t IsInputTask() override { return 0; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_write" with the item's text.
  std::string GetErrorDescription() override;
};
