// What the results of storage operations mean to their clients, and the
// session settings a client puts into a backend's attribute map before
// OpenSession.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"
#include "platform/Com.h"

namespace qv {

// The layer's own codes (facility 4). System errors and statuses with a
// message key are 0x88040000 / 0x08040000 | (Win32 code + 0xA000).
inline constexpr HRESULT kSyncLockedByOther = static_cast<HRESULT>(0x88040200);
// A stale foreign lock was taken over: the lock is now this client's.
inline constexpr HRESULT kSyncStaleLockTakenOver = static_cast<HRESULT>(0x88040201);
inline constexpr HRESULT kSyncAuthenticationFailed = static_cast<HRESULT>(0x88040210);
inline constexpr HRESULT kSyncSourceItemLost = static_cast<HRESULT>(0x88040250);
// From OpenSession: an OAuth backend refreshed its tokens, which the location saves.
inline constexpr HRESULT kSyncTokensRefreshed = 0x08040100;
// From a listing: it left entries out that no job can keep. Its text is a
// heading line, then one line for each entry left out, naming it and why.
inline constexpr HRESULT kSyncItemsLeftOut = 0x08040101;

inline constexpr uint32_t kFacilityItf = 4;

constexpr uint32_t FacilityOf(HRESULT result) {
  return (static_cast<uint32_t>(result) >> 16) & 0x7FF;
}
// A success that comes with a published error info, which the client reads
// as it reads an error and adds to the job's messages; other successes are
// plain, and the client clears the thread's error info.
constexpr bool IsStatusWithErrorInfo(HRESULT result) {
  return result > 0 && FacilityOf(result) == kFacilityItf;
}

// A failure whose Win32 code is "file not found" or "path not found".
constexpr bool IsFileOrPathNotFound(HRESULT result) {
  const uint32_t code = static_cast<uint32_t>(result) & 0xFFFF;
  return Failed(result) && (code == 2 || code == 3);
}

// Session settings, by name key.
inline constexpr CID kSessionAssociationID("AssociationID");  // ID: the job owning the session
inline constexpr CID kSessionKeepSecurityAttributes("KeepSecurityAttributes");  // number 1
inline constexpr CID kSessionCopingLockedFiles("CopingLockedFiles");            // number 1
inline constexpr CID kSessionLockCheckInterval("LockCheckInterval");            // number, seconds
inline constexpr CID kSessionLockMaxInterval("LockMaxInterval");                // number, seconds
// Number 1 when item identity ignores the case of A to Z: the backend hands it
// to its characteristics and path attributes.
inline constexpr CID kSessionFoldNameCase("FoldNameCase");

}  // namespace qv
