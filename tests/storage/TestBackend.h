// A backend on the common backend base (storage/backend/) over
// CLocalFolderEngine, for the tests of that base, of the multi-client lock and
// of the storage contract. It opens and closes its session in the order of the
// remote backends and takes the lock before each modifying operation; reads can
// be made to fail with a code.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalFolderEngine.h"
#include "attributes/PathHelpers.h"
#include "attributes/RootPathAttributes.h"
#include "platform/TempFile.h"
#include "storage/backend/BackendFactory.h"
#include "storage/backend/CmnPhysicalSystem.h"
#include "storage/backend/MultiClientLock.h"

namespace qv::test {

// The legs joined by "/" below "/" (the storage's base text; "/" alone
// without legs), shown as "test:" and the same.
class CTestFolderRoot final : public CSyncRootCmnSystemPathAttribute {
 public:
  // Returns at once when the path is already built, and 0 when the legs cannot be joined. The legs
  // "a" and "b" give "/a/b", shown as "test:/a/b".
  int32_t CreateFullPath() override {
    if (m_bBuilt) return 1;
    SyncPosition position = nullptr;
    GetHeadPosition(&position);
    std::string legs;
    if (!JoinPathLegNames('/', &position, this, legs)) return 0;
    const std::string full = "/" + legs;
    return SetFullPath(full, "test:" + full);
  }
};

// The shared parts, such as reading, writing and safe upload, come from the base class, which is
// handed m_Client to work through. What is written here is the order of steps: check the
// arguments, build the full path, prolong the lock, then change something.
class CTestBackend : public CSyncCmnPhysicalSystem {
 public:
  CTestBackend() = default;
  explicit CTestBackend(FullPathForm form) : CSyncCmnPhysicalSystem(form) {}

  CLocalFolderEngine m_Client;
  // Filled when the session opens and read by Prolong before changes; cleared only after a
  // successful unlock.
  MultiClientLockData m_Lock;
  HRESULT m_nReadFailure = S_OK;  // ReadItem fails with it ...
  int m_nFailingReads = 0;        // ... this many times

  // Reached from the tests, which hold the object through its interfaces.
  static CTestBackend& Of(ISyncPhysicalSystem* system) {
    // An unchecked cast: the system must really be a CTestBackend or a class derived from it.
    return *static_cast<CTestBackend*>(system);
  }
  using CSyncCmnPhysicalSystem::CreateCharacteristicsAndSetAltTimeBase;
  using CSyncCmnPhysicalSystem::UploadFileSafely;
  int64_t& TimeBias() { return m_nTimeBiasSec; }
  const std::string& TempFolderText() const { return m_StrTempFolder; }
  uint64_t BytesDone() const { return m_nBytesDone; }

  HRESULT GetExplicitType(int32_t* type) override {
    if (!type) return QV_STORAGE_GENERAL_ERROR("CTestBackend::GetExplicitType");
    *type = 4;
    return S_OK;
  }

  // Builds the base path, checks that it names an existing folder, describes the root if asked and
  // takes the lock last, so an earlier failure leaves no lock behind.
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute**) override {
    // An open session is left as it is, and root is not filled in this case.
    if (m_bSessionOpened) return S_OK;
    if (const HRESULT built = InitializePathFolder(); Failed(built)) return built;
    FindData found;
    if (!m_Client.GetFileCharacteristicsByPath(m_StrBase, found) ||
        !(found.dwFileAttributes & kFileAttributeDirectory))
      return ReportSyncError(E_PATH_NOT_FOUND, m_Client.GetLastErrorText().c_str(),
                             "test::OpenSession::root");
    if (root)
      if (const HRESULT described = InitRoot(root); Failed(described)) return described;
    // Starts as a failure. The session counts as open only if LockSessionImpl returns true; the
    // result is passed on either way.
    HRESULT result = E_FAIL;
    if (MultiClientLockImplementation::LockSessionImpl(this, m_Lock, result)) m_bSessionOpened = 1;
    return result;
  }

  // Closing a closed session succeeds. After a failed unlock the session still counts as closed,
  // but the lock data stays and the caller gets the error.
  HRESULT CloseSession(int32_t) override {
    if (!m_bSessionOpened) return S_OK;
    const HRESULT unlocked = MultiClientLock::UnlockDevice(this, m_Lock);
    if (Succeeded(unlocked)) m_Lock.Clear();
    m_bSessionOpened = 0;
    return unlocked;
  }

  HRESULT CreateVersionPolicy(int32_t, ISyncAttributeMap*, ISyncVersionPolicy**) override {
    return E_NOTIMPL;
  }

  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    // Checked before the path or the buffer is used. With a count of 2 the first two reads fail
    // and the third goes through.
    if (m_nFailingReads > 0) {
      --m_nFailingReads;
      return ReportSyncError(m_nReadFailure, nullptr, "test::ReadItem");
    }
    return CSyncCmnPhysicalSystem::ReadItem(path, buffer, m_Client);
  }
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    return CSyncCmnPhysicalSystem::WriteItem(path, buffer, m_Client);
  }

  HRESULT GetItem(ISyncPathAttribute* path, const char* local) override {
    std::string remote;
    if (!local) return QV_STORAGE_GENERAL_ERROR("CTestBackend::GetItem");
    if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
    if (!m_Client.GetFile(remote, local, nullptr, nullptr))
      return ReportSyncError(E_UNEXP_NET_ERR, m_Client.GetLastErrorText().c_str(), "test::GetItem");
    return S_OK;
  }

  HRESULT PutItem(const char* local, ISyncPathAttribute* path) override {
    std::string remote;
    if (!local) return QV_STORAGE_GENERAL_ERROR("CTestBackend::PutItem");
    if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
    // Prolong fills the variable only when it has something to report, and its value is returned
    // when the change may not go on.
    if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
    return UploadFileSafely(local, remote, m_Client);
  }

  // Goes through a local temporary file, so the source can be any storage that offers GetItem. The
  // lock is taken care of by PutItem.
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics*,
                   ISyncItemCharacteristics** created) override {
    if (!source || !created) return QV_STORAGE_GENERAL_ERROR("CTestBackend::CopyItem");
    std::string local;
    if (const HRESULT made = CreateTempFileInTempFolder(local, {}); Failed(made)) return made;
    HRESULT result = source->GetItem(sourcePath, local.c_str());
    if (Succeeded(result)) result = PutItem(local.c_str(), target);
    // Runs after success and failure alike, so the temporary file never stays behind.
    unlink(local.c_str());
    return Failed(result) ? result : GetItemCharacteristics(target, created);
  }

  // Both paths are built before the lock or the storage is touched, so a bad target path changes
  // nothing.
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override {
    std::string source, target;
    if (const HRESULT built = FullPaths(from, source, to, target); Failed(built)) return built;
    if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
    // The folders for the target have to exist before the move.
    if (Failed(CreateFolderBySpecifiedPath(target, m_Client))) return E_FAIL;
    if (!m_Client.MoveFile(source, target)) return ClientError("test::MoveItem");
    return S_OK;
  }

  HRESULT CreateCollection(ISyncPhysicalSystem*, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override {
    std::string remote;
    if (!created) return QV_STORAGE_GENERAL_ERROR("CTestBackend::CreateCollection");
    if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
    if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
    if (!m_Client.CreateDir(remote)) return ClientError("test::CreateCollection");
    // The new folder is read back from the storage, so the caller gets its real characteristics.
    return GetItemCharacteristics(path, created);
  }

  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override {
    std::string remote;
    if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
    if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
    // The old version is kept after the lock is prolonged and before the item is removed; if that
    // fails, the item stays.
    if (policy)
      if (const HRESULT kept = policy->Version(this, path); Failed(kept)) return kept;
    if (Failed(m_Client.RemoveFile(remote))) return ClientError("test::DeleteItem");
    return S_OK;
  }

  // Folders are removed by the same call as files; the null policy means that no version is kept.
  HRESULT DeleteCollection(ISyncPathAttribute* path) override { return DeleteItem(path, nullptr); }

  // Reads the whole folder at once, so items changed or deleted during the walk do not disturb it.
  // An empty folder gives S_OK with a null handle and a null item, and then there is nothing to
  // close.
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    std::string remote;
    if (!handle || !item) return QV_STORAGE_GENERAL_ERROR("CTestBackend::FindFirstItem");
    *handle = nullptr;
    *item = nullptr;
    if (const HRESULT built = CreateFullPath(folder, &remote); Failed(built)) return built;
    auto listing = std::make_unique<Listing>();
    // Holds a reference to the folder's path, which each later FindNextItem needs to describe its
    // item.
    listing->folder = ComPtr<ISyncPathAttribute>(folder);
    DIR* dir = opendir(m_Client.Local(remote).c_str());
    if (!dir) return ReportSyncError(E_PATH_NOT_FOUND, nullptr, "test::findfirst");
    while (const dirent* entry = readdir(dir)) {
      // The dot entries are left out, and so is an entry whose characteristics cannot be read, for
      // instance because it has just gone.
      const std::string name = entry->d_name;
      FindData found;
      if (name != "." && name != ".." &&
          m_Client.GetFileCharacteristicsByPath(remote + "/" + name, found))
        listing->records.push_back(found);
    }
    closedir(dir);
    if (listing->records.empty()) return S_OK;
    // From here the handle owns the listing, so a failure on the first item has to close it by
    // hand.
    SyncFindHandle opened = listing.release();
    if (const HRESULT first = FindNextItem(&opened, item); Failed(first)) {
      FindCloseItem(opened);
      return first;
    }
    *handle = opened;
    return S_OK;
  }

  // The end of the listing is S_OK with a null item, not an error. The handle stays open until
  // FindCloseItem.
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    if (!handle || !*handle || !item) return QV_STORAGE_GENERAL_ERROR("CTestBackend::FindNextItem");
    *item = nullptr;
    auto& listing = *static_cast<Listing*>(*handle);
    if (listing.next == listing.records.size()) return S_OK;
    // The position moves on even if describing this record fails, so the next call goes to the
    // following one.
    return CreateSyncFileCharacteristicsByFindData(listing.records[listing.next++],
                                                   listing.folder.Get(), item, 1);
  }

  HRESULT FindCloseItem(SyncFindHandle handle) override {
    if (!handle) return QV_STORAGE_GENERAL_ERROR("CTestBackend::FindCloseItem");
    // Frees the listing along with its path reference; the handle must not be used again.
    delete static_cast<Listing*>(handle);
    return S_OK;
  }

  // A missing item returns E_FILE_NOT_FOUND without publishing error info, unlike the failures
  // reported elsewhere in this class.
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override {
    std::string remote;
    if (!item) return QV_STORAGE_GENERAL_ERROR("CTestBackend::GetItemCharacteristics");
    if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
    FindData found;
    // A missing item is no error, as on every storage.
    if (!m_Client.GetFileCharacteristicsByPath(remote, found)) return E_FILE_NOT_FOUND;
    return CreateCharacteristicsAndSetAltTimeBase(found, path, found.ftLastWriteTime, item);
  }

 protected:
  HRESULT CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) override {
    root = ComPtr<ISyncRootPathAttribute>(NewComObject<CTestFolderRoot>());
    return root ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // What a find handle points to: the records read by FindFirstItem and the index of the one to
  // hand out next.
  struct Listing {
    ComPtr<ISyncPathAttribute> folder;
    std::vector<FindData> records;
    size_t next = 0;
  };

  // Before a change: true when it may go on, else `result` is the answer.
  bool Prolong(HRESULT& result) {
    // Without a lock every change may go on and the result is left untouched. With one, the
    // session is prolonged first and ReportLockResult decides.
    if (!m_Lock.IsOn()) return true;
    result = MultiClientLock::ProlongSession(this, m_Lock);
    return MultiClientLock::ReportLockResult(m_Lock, result);
  }
  HRESULT FullPaths(ISyncPathAttribute* first, std::string& firstText, ISyncPathAttribute* second,
                    std::string& secondText) {
    // The second path is built only if the first one succeeded, so the error returned belongs to
    // the first that failed.
    const HRESULT built = CreateFullPath(first, &firstText);
    return Failed(built) ? built : CreateFullPath(second, &secondText);
  }
  // Reads the client's last error text, so it must be called before another client call can
  // replace that text.
  HRESULT ClientError(const char* label) {
    return ReportSyncError(E_UNEXP_NET_ERR, m_Client.GetLastErrorText().c_str(), label);
  }
};

// The same with full paths relative to the login folder.
class CTestRelativeBackend final : public CTestBackend {
 public:
  CTestRelativeBackend() : CTestBackend(FullPathForm::WithoutLeadingSlash) {}
};

// A new test backend of the class over the folder, made as the factory
// makes backends, with the legs; null when one step fails.
template <class Backend = CTestBackend>
ComPtr<ISyncPhysicalSystem> NewTestBackend(const std::string& folder,
                                           std::initializer_list<const char*> legs = {}) {
  ISyncPhysicalSystem* made = nullptr;
  if (Failed(CreateBackendInstance<Backend>(&made))) return {};
  // Takes over the reference from the factory, so the object is released if adding a leg fails
  // below.
  auto system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  // The folder is set before the system is handed out, since every client call works below it.
  CTestBackend::Of(made).m_Client.m_StrFolder = folder;
  for (const char* leg : legs)
    if (Failed(system->AddLegToPathDefinition(leg, nullptr))) return {};
  return system;
}

}  // namespace qv::test
