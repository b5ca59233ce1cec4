// The rules a blob's bytes follow, shared by blobs and by the blob view of
// strings.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/Com.h"

namespace qv {

inline constexpr uint64_t kMaxBlobLength = 0x7FFFFFFF;

// S_FALSE when the bytes leave the value empty (none, or a length of 0),
// E_NOT_ENOUGH_MEMORY when there are too many, else S_OK.
inline HRESULT CheckBlobBytes(const void* bytes, uint64_t length) {
  if (!bytes || length == 0) return S_FALSE;
  return length > kMaxBlobLength ? E_NOT_ENOUGH_MEMORY : S_OK;
}

// Blobs of equal length: the sign of their byte comparison. Of different
// lengths: 1, whichever is longer.
inline int32_t CompareBlobBytes(const uint8_t* left, uint64_t leftLength, const uint8_t* right,
                                uint64_t rightLength) {
  if (leftLength != rightLength) return 1;
  if (leftLength == 0) return 0;
  const int order = std::memcmp(left, right, leftLength);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace qv
