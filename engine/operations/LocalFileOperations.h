// Whole local files moved between the disk and memory: a read gives the
// file's bytes as a byte buffer, a write puts a byte buffer in place of the
// file. The profile runner keeps its profile file with them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/operations/IOOperations.h"

class CSlnIOReadFileOperation : public CSlnIOFileOperation {
  QV_DECLARE_CLASS(CSlnIOReadFileOperation, CSlnIOFileOperation)
 public:
  void PostConstruct() override;
  int32_t IsInputTask() override { return 1; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_read" with the path.
  std::string GetErrorDescription() override;

  // A file or folder that is not there ends the read as done, without data.
  int32_t m_bMissingIsNoError = 0;
};

class CSlnIOWriteFileOperation : public CSlnIOFileOperation {
  QV_DECLARE_CLASS(CSlnIOWriteFileOperation, CSlnIOFileOperation)
 public:
  void PostConstruct() override;
  int32_t IsInputTask() override { return 0; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_write" with the path.
  std::string GetErrorDescription() override;

  // The missing folders of the path are made before the file.
  int32_t m_bCreateFolders = 0;
};
