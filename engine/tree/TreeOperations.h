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

// Hands the job's rules for replaced (kind 1) or deleted (kind 0) files to the
// tree's storage and keeps the policy object it makes in the tree.
class CSlnChangeVersioningPolicy : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnChangeVersioningPolicy, CSlnPhysicalLevelOperation)
 public:
  // False, with a General Error, without a tree or a storage.
  bool Initialize(CSlnConcreteTree* tree, int32_t kind, int32_t changePolicyType,
                  uint64_t initialTime, const std::string& folderPattern, int32_t deletePolicyType,
                  int64_t deletePolicyValue, int32_t patternMode);
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;

  CWPtr m_spTree;
  int32_t m_nPolicyKind = 0;
  int32_t m_nChangePolicyType = 0;
  uint64_t m_ftInitialTime = 0;
  std::string m_strPolicyFolder;
  int32_t m_nDeletePolicyType = 0;
  int64_t m_nDeletePolicyValue = 0;
  int32_t m_nPatternMode = 1;
};
