/*
 * Keeps two clients from modifying one storage at a time through a record in a lock file.
 * LockSessionImpl turns the configured intervals into file-time units, LockDevice then claims the
 * file or watches its foreign holder, and ReportLockResult decides whether the session opens.
 * ProlongSession and UnlockDevice later read the file again and compare its holder with the one in
 * MultiClientLockData before they write or delete. That state has to survive between LockDevice
 * calls, because staleness is judged from what earlier calls saw.
 */
#include "storage/backend/MultiClientLock.h"

#include <cstring>

#include "attributes/AttributeHelpers.h"
#include "framework/system/ComputerIdentifier.h"
#include "platform/ErrorCodes.h"
#include "platform/FileTime.h"
#include "platform/Text.h"
#include "platform/UserAccount.h"
#include "storage/StorageResults.h"

namespace qv {
namespace {

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
constexpr size_t kRecordSize = 32;
constexpr size_t kLongestUserName = 255;  // the length is one byte
constexpr uint64_t kFileTimePerSecond = 10'000'000;

// The cut comes before the conversion, so that the unit count fits the single length byte in the
// record.
std::u16string UserNameUnits(const std::string& name) {
  return Utf8ToUtf16(CutToUtf16Length(name, kLongestUserName));
}

// Copies instead of casting the pointer, since the name's units start at the odd offset 33 and
// would be misaligned for a direct 16-bit read.
template <class T>
T ReadAt(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

template <class T>
void WriteAt(std::string& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// This client's record at this moment.
LockRecord OwnRecord(ISyncPhysicalSystem* storage) {
  // A missing identifier, adapter address or user name is replaced by a fallback and does not stop
  // the locking.
  LockRecord own;
  own.timeStamp = CurrentFileTime();
  if (const auto map = QueryAs<ISyncAttributeMap>(storage);
      !map || Failed(GetIDAttributeFromMap(map.Get(), kSessionAssociationID, own.holder)))
    own.holder = NullCID;
  if (Failed(GetAdapterAddress(own.computer))) own.computer = 0;
  if (!CurrentUserName(own.userName)) own.userName = "undefined";
  own.userName = std::string(CutToUtf16Length(own.userName, kLongestUserName));
  return own;
}

// When the file is missing, `path` is filled all the same: LockDevice and ProlongSession go on to
// create the file there.
HRESULT LockFilePathAndRecord(ISyncPhysicalSystem* storage, ComPtr<ISyncPathAttribute>& path,
                              LockRecord& found) {
  if (const HRESULT located = GetLockFilePath(storage, path); Failed(located)) return located;
  return ReadLockFileData(storage, path.Get(), found);
}

}  // namespace

// Zero intervals turn IsOn() false, so a later UnlockDevice leaves the file alone. Zero times make
// the next LockDevice treat a foreign holder as newly seen.
void MultiClientLockData::Clear() {
  holder = NullCID;
  computer = 0;
  checkInterval = maxInterval = waitingSince = lastSeen = 0;
}

// Layout: holder at 0, computer at 16, four zero bytes at 20, time stamp at 24, then the unit
// count at 32 and the units from 33. A name of 4 units gives 32 + 1 + 8 = 41 bytes; an empty name
// leaves out the count too.
std::string EncodeLockRecord(const LockRecord& record) {
  const std::u16string name = UserNameUnits(record.userName);
  std::string bytes(name.empty() ? kRecordSize : kRecordSize + 1 + 2 * name.size(), '\0');
  std::memcpy(bytes.data(), record.holder.Bytes().data(), 16);
  WriteAt(bytes, 16, record.computer);
  WriteAt(bytes, 20, uint32_t{0});
  WriteAt(bytes, 24, record.timeStamp);
  if (!name.empty()) {
    bytes[32] = static_cast<char>(name.size());
    for (size_t i = 0; i < name.size(); ++i) WriteAt(bytes, 33 + 2 * i, uint16_t(name[i]));
  }
  return bytes;
}

HRESULT GetLockFilePath(ISyncPhysicalSystem* storage, ComPtr<ISyncPathAttribute>& path) {
  ComPtr<ISyncPathAttribute> metadata;
  ComPtr<ISyncAttribute> name;
  if (!storage || Failed(storage->GetSpecialPath(kSpecialPathMetadata, metadata.Out())) ||
      !metadata || Failed(MakeStringAttribute(NullCID, "lock", name)) ||
      Failed(storage->CreatePathAttribute(name.Get(), metadata.Get(), path.Out())) || !path)
    return QV_STORAGE_GENERAL_ERROR("GetLockFilePath");
  return S_OK;
}

HRESULT ReadLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                         LockRecord& record) {
  ComPtr<ISyncBuffer> buffer;
  if (!storage || Failed(CreateSyncBuffer(buffer)))
    return QV_STORAGE_GENERAL_ERROR("ReadLockFileData");
  // The various errors that mean "missing" become one code, which the callers compare against to
  // decide that they may write.
  if (const HRESULT read = storage->ReadItem(path, buffer.Get()); Failed(read))
    return qv::MeansMissingFileOrDevice(read) ? E_FILE_NOT_FOUND : read;
  uint64_t size = 0;
  if (Failed(buffer->GetSize(&size))) return QV_STORAGE_GENERAL_ERROR("ReadLockFileData");
  if (size < kRecordSize) return E_FILE_NOT_FOUND;
  int32_t blocks = 0;
  if (Failed(buffer->GetCount(&blocks))) return QV_STORAGE_GENERAL_ERROR("ReadLockFileData");
  // The fields are read through one pointer at fixed offsets, so the content has to lie in a
  // single block of the full size.
  if (blocks != 1) return static_cast<HRESULT>(0x80070009);
  SyncPosition position = nullptr;
  void* data = nullptr;
  uint64_t blockSize = 0;
  if (Failed(buffer->GetHeadPosition(&position)) ||
      Failed(buffer->GetNext(&position, &data, &blockSize)) || !data)
    return QV_STORAGE_GENERAL_ERROR("ReadLockFileData");
  if (blockSize != size) return static_cast<HRESULT>(0x8007000D);
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::array<uint8_t, 16> holder;
  std::memcpy(holder.data(), bytes, holder.size());
  LockRecord read{CID(holder),
                  ReadAt<uint32_t>(bytes, 16),
                  ReadAt<uint32_t>(bytes, 20),
                  ReadAt<uint64_t>(bytes, 24),
                  {}};
  if (size > kRecordSize) {
    const size_t units = bytes[32];
    // Checked before the loop, which would otherwise read past the block on a wrong count. With a
    // count of 4 only a size of 41 passes.
    if (size != kRecordSize + 1 + 2 * units) return static_cast<HRESULT>(0x8007000A);
    std::u16string name(units, u'\0');
    for (size_t i = 0; i < units; ++i) name[i] = ReadAt<uint16_t>(bytes, 33 + 2 * i);
    read.userName = Utf16ToUtf8(name);
  }
  // Assigned last: on every failure the caller's record stays as it was.
  record = std::move(read);
  return S_OK;
}

HRESULT WriteLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                          const LockRecord& record) {
  const std::string bytes = EncodeLockRecord(record);
  ComPtr<ISyncBuffer> buffer;
  void* block = nullptr;
  if (!storage || Failed(CreateSyncBuffer(buffer)) ||
      Failed(buffer->AllocateBlock(&block, bytes.size())) || !block)
    return QV_STORAGE_GENERAL_ERROR("WriteLockFileData");
  std::memcpy(block, bytes.data(), bytes.size());
  // The buffer has not taken the block when adding fails, so it is freed here.
  if (const HRESULT added = buffer->AddBlockAtTail(block, bytes.size(), 0, 1); Failed(added)) {
    buffer->FreeBlock(block);
    return added;
  }
  return storage->WriteItem(path, buffer.Get());
}

HRESULT WriteAndVerifyLockFileData(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                                   const LockRecord& record, MultiClientLockData& state) {
  if (const HRESULT written = WriteLockFileData(storage, path, record); Failed(written))
    return written;
  LockRecord found;
  if (const HRESULT read = ReadLockFileData(storage, path, found); Failed(read)) return read;
  // Zero times also matter when another client won: the next LockDevice then starts a new wait for
  // that holder.
  state.waitingSince = state.lastSeen = 0;
  const bool ours = found.SameHolder(record);
  // Assigns just the LockRecord part, which keeps the intervals in the state.
  static_cast<LockRecord&>(state) = ours ? record : found;
  return ours ? S_OK : kSyncLockedByOther;
}

HRESULT GetIDAttributeFromMap(ISyncAttributeMap* map, const CID& key, CID& id) {
  id = NullCID;
  ComPtr<ISyncIDAttribute> value;
  if (const HRESULT got = GetAttributeFromMap(map, key, value); Failed(got)) return got;
  CID read;
  if (value && Succeeded(value->Get(&read)) && read != CID()) id = read;
  return S_OK;
}

namespace MultiClientLock {

HRESULT LockDevice(ISyncPhysicalSystem* storage, MultiClientLockData& state) {
  if (!storage) return QV_STORAGE_GENERAL_ERROR("MultiClientLock::LockDevice");
  ComPtr<ISyncPathAttribute> path;
  LockRecord found;
  const HRESULT read = LockFilePathAndRecord(storage, path, found);
  if (Failed(read) && read != E_FILE_NOT_FOUND) return read;

  LockRecord own = OwnRecord(storage);
  // A record left by the same job on the same computer, for example after an interrupted run, is
  // renewed at once without a wait.
  if (read == E_FILE_NOT_FOUND || found.SameHolder(own))
    return WriteAndVerifyLockFileData(storage, path.Get(), own, state);

  // A foreign holder: it is stale once its time stamp has stood still for
  // the maximum interval of this client's own clock.
  const uint64_t now = CurrentFileTime();
  // The wait restarts on first sight, on a new holder and on a changed time stamp. With a maximum
  // of 60 seconds, a stamp first seen at 0 can be taken over from second 60; if it changes and
  // this is seen at second 30, not before second 90. The stamp is only compared for equality, so
  // the clocks of the two computers need not agree.
  if (state.waitingSince == 0 && state.lastSeen == 0) {
    static_cast<LockRecord&>(state) = found;
    state.waitingSince = state.lastSeen = now;
  } else if (!found.SameHolder(state)) {
    static_cast<LockRecord&>(state) = found;
    state.waitingSince = now;
  } else if (found.timeStamp != state.timeStamp) {
    state.timeStamp = found.timeStamp;
    state.waitingSince = now;
  } else if (now - state.waitingSince >= state.maxInterval) {
    own.timeStamp = now;
    static_cast<LockRecord&>(state) = own;
    state.waitingSince = 0;
    const HRESULT taken = WriteAndVerifyLockFileData(storage, path.Get(), own, state);
    // With both times at 0, a takeover that failed begins a full wait again.
    state.lastSeen = 0;
    return Failed(taken) ? taken : kSyncStaleLockTakenOver;
  }
  state.lastSeen = now;
  return kSyncLockedByOther;
}

HRESULT ProlongSession(ISyncPhysicalSystem* storage, MultiClientLockData& state) {
  if (!storage) return QV_STORAGE_GENERAL_ERROR("MultiClientLock::ProlongSession");
  const uint64_t now = CurrentFileTime();
  // With a maximum of 60 seconds the file is left alone up to second 30, which leaves watchers
  // time to see the new stamp. A clock set back makes the unsigned difference huge and so
  // refreshes at once. IsOn() is not tested here, unlike in UnlockDevice.
  if (now - state.timeStamp <= state.maxInterval >> 1) return S_OK;
  ComPtr<ISyncPathAttribute> path;
  LockRecord found;
  const HRESULT read = LockFilePathAndRecord(storage, path, found);
  // Only a missing file or our own record may be written over: after any
  // other failure the file may name another holder by now.
  if (read != E_FILE_NOT_FOUND) {
    if (Failed(read)) return read;
    if (!found.SameHolder(state)) return kSyncLockedByOther;
  }
  state.timeStamp = now;
  return WriteLockFileData(storage, path.Get(), state);
}

HRESULT UnlockDevice(ISyncPhysicalSystem* storage, MultiClientLockData& state) {
  if (!state.IsOn()) return S_OK;
  ComPtr<ISyncPathAttribute> path;
  LockRecord found;
  const HRESULT read = LockFilePathAndRecord(storage, path, found);
  if (read == E_FILE_NOT_FOUND) return S_OK;
  if (Failed(read)) return read;
  // The result of the deletion is not passed on. A file that stays behind is renewed by the same
  // holder or goes stale for the others.
  if (found.SameHolder(state)) storage->DeleteItem(path.Get(), nullptr);
  return S_OK;
}

bool ReportLockResult(const MultiClientLockData& state, HRESULT& result) {
  switch (result) {
    case S_OK:
      return true;
    // LockDevice has put the foreign record into the state, so the name shown is the other user's.
    case kSyncLockedByOther:
      ReportSyncSystemError(kDescriptionAsParameter, state.userName.c_str(), nullptr,
                            CID("locked_multiclientlock"));
      return false;
    case kSyncStaleLockTakenOver:
      result = ReportSyncSystemStatus(kDescriptionAsParameter, state.userName.c_str(),
                                      CID("relocked_multiclientlock"));
      return true;
    // A storage that denies access to the lock file still opens, without a lock and with a status
    // message.
    case kAccessDenied:
      result = ReportSyncSystemStatus(0, nullptr, CID("access_denied_multiclientlock"));
      return true;
    default:
      return false;
  }
}

}  // namespace MultiClientLock

namespace MultiClientLockImplementation {

bool LockSessionImpl(ISyncPhysicalSystem* storage, MultiClientLockData& state, HRESULT& result) {
  result = E_FAIL;
  if (!storage) {
    QV_STORAGE_GENERAL_ERROR("MultiClientLockImplementation::LockSessionImpl");
    return false;
  }
  const auto map = QueryAs<ISyncAttributeMap>(storage);
  if (!map) {
    QV_STORAGE_GENERAL_ERROR("MultiClientLockImplementation::LockSessionImpl");
    return false;
  }
  const uint64_t check = GetNumberFromMap(map.Get(), kSessionLockCheckInterval);
  const uint64_t most = GetNumberFromMap(map.Get(), kSessionLockMaxInterval);
  // One missing interval is enough to open the session without a lock.
  if (check == 0 || most == 0) {
    result = S_OK;
    return true;
  }
  // Set before LockDevice, whose staleness test reads maxInterval. 60 seconds become 600,000,000
  // units.
  state.checkInterval = check * kFileTimePerSecond;
  state.maxInterval = most * kFileTimePerSecond;
  result = MultiClientLock::LockDevice(storage, state);
  return MultiClientLock::ReportLockResult(state, result);
}

}  // namespace MultiClientLockImplementation

}  // namespace qv
