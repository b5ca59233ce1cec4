// The metadata chunks of a folder's storage as a whole. Get mode downloads
// every chunk file beside the storage's metadata file into the tree's local
// chunk cache, for the tree to fold into the metadata it read; remove mode
// writes the complete metadata file first and only then deletes the chunks
// the run folded in, and the local cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/operations/IOOperations.h"

class CSlnManageMetadataChunks : public CSlnIOSyncItemOperation {
  QV_DECLARE_CLASS(CSlnManageMetadataChunks, CSlnIOSyncItemOperation)
 public:
  int32_t IsInputTask() override { return IsGetMode(); }
  int32_t IsGetMode() const { return m_bGetChunks ? 1 : 0; }
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_metadata_chunks_gotten" or "msg_metadata_chunks_removed" with the item text.
  bool GetActionDoneLogMessage(std::string& text) override;
  // "msg_err_proc_metadata" with the item text.
  std::string GetErrorDescription() override;
  // The storage's root in get mode, its metadata file in remove mode; empty
  // when the storage cannot say.
  std::string GetSyncItemDefinition() override;
  // The operation names no single item: its failures carry no position.
  void AddErrorPositionMessageToCtx(CStdError* error) override;

  static bool IsChunkFileName(std::string_view name);

  uint8_t m_bGetChunks = 0;
  std::string m_StrCacheFolder;  // the tree's local chunk cache
  // Remove mode: the chunk files to delete. After a get: those downloaded, in
  // the order the storage listed them.
  std::vector<std::string> m_lChunkNames;
};
