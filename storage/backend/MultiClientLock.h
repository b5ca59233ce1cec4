// The multi-client lock: a small file "lock" in the storage's metadata folder
// names the job and computer working on the storage. Its holder refreshes the
// time stamp while it modifies the storage and deletes the file at the end;
// another client waits, and takes a lock over whose time stamp has not
// changed for the maximum interval. The file is read and written only
// through the storage's own interface, so the lock works alike on every kind
// of storage. Between computers it is optimistic: a client writes its record
// and reads it back, and the record the file then holds has the lock.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/CID.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// One record of the lock file; the holder is the pair (identifier, computer).
struct LockRecord {
  CID holder = NullCID;  // the AssociationID of the holding job
  uint32_t computer = 0;
  uint32_t reserved = 0;
  uint64_t timeStamp = 0;  // a file time: the holder's last write
  std::string userName;    // at most 255 UTF-16 units

  bool SameHolder(const LockRecord& other) const {
    return holder == other.holder && computer == other.computer;
  }
};

// The lock state of one backend object. It outlives a failed opening: a later
// OpenSession on the same object goes on watching the same foreign holder and
// can take its lock over, so job execution keeps the object between retries.
struct MultiClientLockData : LockRecord {
  uint64_t checkInterval = 0;  // file-time units; 0: the lock is off
  uint64_t maxInterval = 0;    // file-time units; 0: the lock is off
  uint64_t waitingSince = 0;   // when the current foreign holder was first seen unchanged
  uint64_t lastSeen = 0;       // when a foreign lock was last looked at

  bool IsOn() const { return checkInterval != 0 && maxInterval != 0; }
  // After the session's release: the name and time stamp stay.
  void Clear();
};

// The lock file's bytes: 32, or 33 + 2n with a user name of n units.
std::string EncodeLockRecord(const LockRecord& record);

HRESULT GetLockFilePath(ISyncPhysicalSystem* storage, ComPtr<ISyncPathAttribute>& path);
// 0x80070002 when there is no lock file: missing, unreachable in a way that
// means missing, or shorter than a record.
HRESULT ReadLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                         LockRecord& record);
HRESULT WriteLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                          const LockRecord& record);
// 0 when the file names the written record's holder afterwards (the state
// then holds the written record), 0x88040200 when another (the state then
// holds that one).
HRESULT WriteAndVerifyLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                                   const LockRecord& record, MultiClientLockData& state);

// The ID value under the key; the null key when absent or all zero.
HRESULT GetIDAttributeFromMap(ISyncAttributeMap* map, const CID& key, CID& id);

namespace MultiClientLock {

// 0, 0x88040200 (locked by another), 0x88040201 (a stale lock taken over) or
// a failure.
HRESULT LockDevice(ISyncPhysicalSystem* storage, MultiClientLockData& state);
// Refreshes the time stamp once half the maximum interval has passed since
// the last write; 0x88040200 when the file names another holder now.
HRESULT ProlongSession(ISyncPhysicalSystem* storage, MultiClientLockData& state);
// Deletes the lock file when it names this holder.
HRESULT UnlockDevice(ISyncPhysicalSystem* storage, MultiClientLockData& state);
// Publishes the user messages of the lock results; true when the caller goes
// on, false when it returns `result`.
bool ReportLockResult(const MultiClientLockData& state, HRESULT& result);

}  // namespace MultiClientLock

namespace MultiClientLockImplementation {

// At the end of OpenSession: reads the two intervals from the storage's
// attribute map and, when both are set, takes the lock. True when the session
// opens, with `result` its HRESULT.
bool LockSessionImpl(ISyncPhysicalSystem* storage, MultiClientLockData& state, HRESULT& result);

}  // namespace MultiClientLockImplementation

}  // namespace qv
