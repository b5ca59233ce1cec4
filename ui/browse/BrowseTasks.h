// The storage work of the folder browse dialog, one body per step, each run
// on the browse lane's worker. A body touches only its own fields and the
// storage it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "attributes/ItemCharacteristics.h"
#include "framework/threads/ThreadTask.h"
#include "platform/ComPtr.h"
#include "platform/SftpProtocol.h"
#include "storage/StorageKinds.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv::browse {

// What a browse step is, as the dialog's posted message names it; the
// start signal names no task.
enum TaskKind : int { kStart = 1, kOpenSession = 2, kCloseSession = 3, kScanFolder = 4, kCreateFolder = 5 };

class CBrowseTask : public CBackgroundTask {
 public:
  explicit CBrowseTask(TaskKind kind) : m_nKind(kind) {}
  TaskKind Kind() const { return m_nKind; }

  ComPtr<ISyncPhysicalSystem> m_spSystem;

 private:
  TaskKind m_nKind;
};

// Makes the storage of the type, hands it the legs in order and opens it;
// an SFTP server that refused the opening says why in m_Refusal.
class CBrowseOpenSessionTask final : public CBrowseTask {
 public:
  CBrowseOpenSessionTask() : CBrowseTask(kOpenSession) {}
  void Run() override;

  int32_t m_nExplicitType = 0;
  LegDefinitionList m_Legs;
  SftpRefusal m_Refusal;
};

class CBrowseCloseSessionTask final : public CBrowseTask {
 public:
  CBrowseCloseSessionTask() : CBrowseTask(kCloseSession) {}
  void Run() override;
};

// The sub-folders of the folder, in the storage's order; files never.
class CBrowseScanFolderTask final : public CBrowseTask {
 public:
  CBrowseScanFolderTask() : CBrowseTask(kScanFolder) {}
  void Run() override;

  ComPtr<ISyncPathAttribute> m_spFolder;
  std::vector<ComPtr<ISyncItemCharacteristics>> m_Found;
};

class CBrowseCreateFolderTask final : public CBrowseTask {
 public:
  CBrowseCreateFolderTask() : CBrowseTask(kCreateFolder) {}
  void Run() override;

  ComPtr<ISyncPathAttribute> m_spFolder;
};

}  // namespace qv::browse
