/*
 * Counts the calls made on drive storages and notes which come from the thread that made the watch
 * and which overlap in time. The first live watch swaps the backend creators of three drive types
 * for wrappers, and the last one to go puts them back. A wrapper has the replaced creator make the
 * real storage and encloses it in a CWatchedStorage, which reports each call to the watches that
 * lived when it was created. So a watch must exist before the storages it is to observe, and
 * storages made earlier go unnoticed.
 */
#include "tests/support/StorageThreadWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/ComObject.h"
#include "storage/StorageKinds.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/ForwardingStorage.h"

namespace qv::test {

// Shared by the watch and the storages made while it lives, so a storage that outlasts its watch
// still writes to valid memory. The mutex guards the list of names; the counters are atomic and
// need no lock.
struct StorageThreadWatch::Record {
  // Taken when the record is made, so the loop thread is whichever thread constructs the watch.
  const std::thread::id loopThread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> onLoopThread;
  std::atomic<uint64_t> overlaps{0};
  std::atomic<uint64_t> calls{0};
};

namespace {

using Record = StorageThreadWatch::Record;
using Records = std::vector<std::shared_ptr<Record>>;

// The position in this list ties three arrays together: index 1, the removable drive, has its old
// creator in `replaced[1]` and its wrapper in `kWatchedCreators[1]`.
constexpr int32_t kDriveTypes[] = {storage_type::kFixedDrive, storage_type::kRemovableDrive,
                                   storage_type::kNetworkDrive};

// The live watches and the creators their wrappers stand in front of, while
// any watch lives.
struct Watches {
  std::mutex mutex;
  Records live;
  BackendCreator replaced[std::size(kDriveTypes)] = {};
};

Watches& AllWatches() {
  static Watches watches;
  return watches;
}

// One storage's calls under way, by thread: a call that begins while a call
// of another thread runs overlaps it (a storage calling itself is no overlap).
class RunningCalls {
 public:
  // Looks before it adds itself. With thread A inside a call, a nested call of A finds only A and
  // is no overlap; a call of B finds A and is one. Only the later call is counted, so the pair
  // adds 1, not 2.
  bool Begin() {
    const std::lock_guard lock(m_Mutex);
    const std::thread::id me = std::this_thread::get_id();
    const bool overlaps = std::any_of(m_Threads.begin(), m_Threads.end(),
                                      [&](const std::thread::id& other) { return other != me; });
    m_Threads.push_back(me);
    return overlaps;
  }
  void End() {
    const std::lock_guard lock(m_Mutex);
    // Takes out one entry, not all of this thread's: after a nested call ends, the outer one must
    // still count as running. Each End needs its Begin on the same thread.
    m_Threads.erase(std::find(m_Threads.begin(), m_Threads.end(), std::this_thread::get_id()));
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::thread::id> m_Threads;
};

class CWatchedStorage final : public CForwardingStorage<ComObject<ISyncPhysicalSystem>> {
 public:
  CWatchedStorage(ComPtr<ISyncPhysicalSystem> inner, Records records)
      : CForwardingStorage(std::move(inner)), m_Records(std::move(records)) {}

  // The storage's other faces (its policy, its events, its settings) are its own.
  HRESULT QueryInterface(const InterfaceId& iid, void** out) override {
    // These two lead to the wrapper, so that calls through them are noted. Calls through any other
    // interface go straight to the inner storage and appear in no record.
    if (iid == ISyncPhysicalSystem::kIid || iid == IComUnknown::kIid)
      return CForwardingStorage::QueryInterface(iid, out);
    return m_spInner->QueryInterface(iid, out);
  }

  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override {
    // The qualified name picks the base class's version; without it the call would come back to
    // this override without end.
    return Noted("OpenSession", [&] { return CForwardingStorage::OpenSession(root, information); });
  }
  HRESULT CloseSession(int32_t commit) override {
    return Noted("CloseSession", [&] { return CForwardingStorage::CloseSession(commit); });
  }
  HRESULT CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                              ISyncVersionPolicy** policy) override {
    return Noted("CreateVersionPolicy",
                 [&] { return CForwardingStorage::CreateVersionPolicy(kind, settings, policy); });
  }
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    return Noted("ReadItem", [&] { return CForwardingStorage::ReadItem(path, buffer); });
  }
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    return Noted("WriteItem", [&] { return CForwardingStorage::WriteItem(path, buffer); });
  }
  HRESULT GetItem(ISyncPathAttribute* path, const char* local) override {
    return Noted("GetItem", [&] { return CForwardingStorage::GetItem(path, local); });
  }
  HRESULT PutItem(const char* local, ISyncPathAttribute* path) override {
    return Noted("PutItem", [&] { return CForwardingStorage::PutItem(local, path); });
  }
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* characteristics,
                   ISyncItemCharacteristics** created) override {
    return Noted("CopyItem", [&] {
      return CForwardingStorage::CopyItem(target, source, sourcePath, characteristics, created);
    });
  }
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override {
    return Noted("MoveItem", [&] { return CForwardingStorage::MoveItem(from, to); });
  }
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override {
    return Noted("CreateCollection",
                 [&] { return CForwardingStorage::CreateCollection(source, path, created); });
  }
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override {
    return Noted("DeleteItem", [&] { return CForwardingStorage::DeleteItem(path, policy); });
  }
  HRESULT DeleteCollection(ISyncPathAttribute* path) override {
    return Noted("DeleteCollection", [&] { return CForwardingStorage::DeleteCollection(path); });
  }
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    return Noted("FindFirstItem",
                 [&] { return CForwardingStorage::FindFirstItem(folder, handle, item); });
  }
  // A search counts as running only inside each single call. Between two steps the open handle
  // does not, so searches of two threads that merely take turns are no overlap.
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    return Noted("FindNextItem", [&] { return CForwardingStorage::FindNextItem(handle, item); });
  }
  HRESULT FindCloseItem(SyncFindHandle handle) override {
    return Noted("FindCloseItem", [&] { return CForwardingStorage::FindCloseItem(handle); });
  }
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override {
    return Noted("GetItemCharacteristics",
                 [&] { return CForwardingStorage::GetItemCharacteristics(path, item); });
  }

 private:
  template <typename Call>
  HRESULT Noted(const char* name, Call call) {
    // Begin comes before the call and End after it, so the span covers the whole work of the inner
    // storage. The counts rise before the call too: one that fails or is still under way is
    // included.
    const bool overlaps = m_Running.Begin();
    for (const std::shared_ptr<Record>& record : m_Records) {
      ++record->calls;
      if (overlaps) ++record->overlaps;
      // Compared for each record, since watches made on different threads have different loop
      // threads.
      if (std::this_thread::get_id() == record->loopThread) {
        const std::lock_guard lock(record->mutex);
        record->onLoopThread.emplace_back(name);
      }
    }
    const HRESULT result = call();
    m_Running.End();
    return result;
  }

  Records m_Records;
  RunningCalls m_Running;
};

// A creator is a plain function that receives no drive type, so the index is built into a separate
// instance for each.
template <size_t Index>
HRESULT CreateWatched(ISyncPhysicalSystem** created) {
  Watches& watches = AllWatches();
  BackendCreator replaced = nullptr;
  Records records;
  {
    // Held only to copy. The replaced creator runs after the lock is released, so slow work in it
    // does not hold up other threads that create storages or watches.
    const std::lock_guard lock(watches.mutex);
    replaced = watches.replaced[Index];
    records = watches.live;
  }
  ComPtr<ISyncPhysicalSystem> inner;
  // No creator was registered for this drive type before the watch, so there is nothing to wrap.
  if (!replaced) return E_NOTIMPL;
  if (const HRESULT made = replaced(inner.Out()); Failed(made)) return made;
  ComPtr<CWatchedStorage> watched(NewComObject<CWatchedStorage>(std::move(inner), std::move(records)));
  if (!watched) return E_OUTOFMEMORY;
  *created = watched.Detach();
  return S_OK;
}

constexpr BackendCreator kWatchedCreators[] = {&CreateWatched<0>, &CreateWatched<1>,
                                               &CreateWatched<2>};
// A drive type added to the list without its wrapper stops the build here.
static_assert(std::size(kWatchedCreators) == std::size(kDriveTypes));

}  // namespace

StorageThreadWatch::StorageThreadWatch() : m_pRecord(std::make_shared<Record>()) {
  Watches& watches = AllWatches();
  const std::lock_guard lock(watches.mutex);
  // Only the first watch swaps. A second one would save the wrappers as the replaced creators, and
  // CreateWatched would then call itself without end.
  if (watches.live.empty()) {
    for (size_t i = 0; i < std::size(kDriveTypes); ++i) {
      const auto code = static_cast<uint32_t>(kDriveTypes[i]);
      watches.replaced[i] = GetBackendCreator(code);
      EXPECT_TRUE(SetBackendCreator(code, kWatchedCreators[i])) << code;
    }
  }
  // Still under the lock: a storage created right after the swap waits in CreateWatched until this
  // record is in the list.
  watches.live.push_back(m_pRecord);
}

StorageThreadWatch::~StorageThreadWatch() {
  Watches& watches = AllWatches();
  const std::lock_guard lock(watches.mutex);
  watches.live.erase(std::find(watches.live.begin(), watches.live.end(), m_pRecord));
  // Watches may end in any order, and the wrappers stay while one is left. `replaced` keeps its
  // values afterwards, so a wrapper fetched earlier and called late still makes a storage, with no
  // records to fill.
  if (!watches.live.empty()) return;
  for (size_t i = 0; i < std::size(kDriveTypes); ++i)
    SetBackendCreator(static_cast<uint32_t>(kDriveTypes[i]), watches.replaced[i]);
}

// Returns a copy made under the lock, so the caller can go through it while storages add more
// names.
std::vector<std::string> StorageThreadWatch::CallsOnLoopThread() const {
  const std::lock_guard lock(m_pRecord->mutex);
  return m_pRecord->onLoopThread;
}

uint64_t StorageThreadWatch::Overlaps() const { return m_pRecord->overlaps.load(); }

uint64_t StorageThreadWatch::Calls() const { return m_pRecord->calls.load(); }

}  // namespace qv::test
