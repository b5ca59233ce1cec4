// CSlnReadItemDigest: reads the content of one file of a tree's storage for
// its digest (the first 16 bytes of its SHA-256), where the file's size and times cannot tell
// whether it changed or whether it holds what a copy elsewhere holds. Its owner (the file's
// concrete item) sets the storage, the path and the size the listing found, then raises the target;
// it takes the digest when told that the operation finished.
#pragma once

#include <cstdint>

#include "engine/concrete/UnarySyncItemOperation.h"

inline constexpr CID kKeyReadItemDigest("m_spSlnReadItemDigest");

class CSlnReadItemDigest : public CSlnUnarySyncItemOperation {
  QV_DECLARE_CLASS(CSlnReadItemDigest, CSlnUnarySyncItemOperation)
 public:
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  std::string GetErrorDescription() override;

  // The null key until a read succeeded.
  const CID& Digest() const { return m_Digest; }

  int64_t m_nListedSize = 0;

 private:
  CID m_Digest = NullCID;
};
