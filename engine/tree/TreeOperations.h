// The storage operations a folder tree drives: opening and closing its
// session, fetching its metadata chunks and writing its metadata while
// removing them, and making its versioning policies. Each runs its storage
// work as a task on a worker (or inline) and ends at 4096; the tree reads
// the results when it is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/SlnOperations.h"
#include "storage/StorageKinds.h"

class CSlnConcreteTree;

class CSlnManageMetadataChunks : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnManageMetadataChunks, CSlnPhysicalLevelOperation)
 public:
  enum Mode : int32_t { kFetch = 0, kRemove = 1 };

  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  std::string GetStatusText() override;

  int32_t m_nMode = kFetch;
  std::string m_StrCacheFolder;
  // Remove mode: the names to delete and the document to write first.
  std::vector<std::string> m_lChunkNames;
  qv::ComPtr<qv::ISyncBuffer> m_spDocument;
  // Fetch mode's result: the names copied, in listing order.
  std::vector<std::string> m_lFetchedNames;
  // The result of the storage work; 0 when it succeeded.
  qv::HRESULT m_nResult = 0;
};
