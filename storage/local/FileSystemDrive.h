// The three drive backends: folders on fixed drives (type 1, "lfs"),
// removable drives (2, "rfs") and mounted network shares (3, "nfs"). Each
// checks the arguments of the storage interface and forwards to the file
// system it is made of; they differ in how a session starts and ends.
#pragma once

#include <string>
#include <string_view>

#include "attributes/StorageDescriptors.h"
#include "storage/backend/MultiClientLock.h"
#include "storage/backend/SyncBackendObject.h"
#include "storage/local/FileSystemImpl.h"
#include "storage/local/NetworkConnector.h"

namespace qv {

// Set in a drive's attribute map at session open, number 1, on a file system
// that does not tell names apart by case (vfat, exfat, ntfs3, cifs).
inline constexpr CID kSessionCaseInsensitiveNames("CaseInsensitiveNames");

class CSyncFileSystemDrive : public CSyncBackendObject<ISyncPhysicalSystem>,
                             protected CWinAPIFileSystemImpl {
 public:
  HRESULT FinalConstruct();

  HRESULT GetExplicitType(int32_t* type) override;
  HRESULT GetSimilarType(int32_t* family) override;
  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) override;
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  HRESULT IsSessionOpened(int32_t* opened) override;
  HRESULT CloseSession(int32_t commit) override;
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override;
  HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) override;
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override;
  HRESULT CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                              ISyncVersionPolicy** policy) override;
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT GetItem(ISyncPathAttribute* path, const char* localFile) override;
  HRESULT PutItem(const char* localFile, ISyncPathAttribute* path) override;
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                   ISyncItemCharacteristics** created) override;
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override;
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override;
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override;
  HRESULT DeleteCollection(ISyncPathAttribute* path) override;
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override;
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override;
  HRESULT FindCloseItem(SyncFindHandle handle) override;
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override;
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override;
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override;

 protected:
  CSyncFileSystemDrive(const StorageDescriptor& kind, const char* className)
      : m_nType(kind.type), m_Tag(kind.tag), m_pClassName(className) {}

  int32_t OnCopyProgress(uint64_t total, uint64_t done) override {
    return FireProgress(total, done);
  }
  HRESULT RefreshLock() override;
  void ReleaseLock() override;
  // Before the folders are known: a network drive finds its share here.
  virtual HRESULT Connect() { return S_OK; }
  // The session's end before the metadata folder's clean-up.
  virtual HRESULT FinishSession() { return S_OK; }
  // After the clean-up.
  virtual void Disconnect() {}
  virtual bool UsesShadowCopies() const { return false; }
  // A listing's failure, as this drive reports it.
  virtual HRESULT CheckListingResult(HRESULT result) { return result; }
  HRESULT GeneralError(const char* operation, int line);
  // The text of a string session setting; empty when there is none.
  std::string SettingText(ISyncAttributeMap* map, const CID& key);
  uint64_t SettingNumber(const CID& key);
  ISyncAttributeMap* Settings() { return static_cast<ISyncAttributeMap*>(this); }

 private:
  HRESULT ReadVolume(std::string& fileSystem);
  void InitializeShadowCopy();

  int32_t m_nType;
  std::string_view m_Tag;
  const char* m_pClassName;
  // The changed-items policy the engine asked for last: the storage
  // interface's copy carries none of its own.
  ComPtr<ISyncVersionPolicy> m_spChangePolicy;
  MultiClientLockData m_Lock;
};

class CSyncFixedFileSystemDrive final : public CSyncFileSystemDrive {
 public:
  CSyncFixedFileSystemDrive()
      : CSyncFileSystemDrive(storages::kFixedDrive, "CSyncFixedFileSystemDrive") {}

 protected:
  bool UsesShadowCopies() const override { return true; }
};

class CSyncRemovableFileSystemDrive final : public CSyncFileSystemDrive {
 public:
  CSyncRemovableFileSystemDrive()
      : CSyncFileSystemDrive(storages::kRemovableDrive, "CSyncRemovableFileSystemDrive") {}

 protected:
  // The stick may be pulled once the session ends: its buffers go out first.
  HRESULT FinishSession() override;
};

class CSyncRemoteFileSystemDrive final : public CSyncFileSystemDrive {
 public:
  CSyncRemoteFileSystemDrive()
      : CSyncFileSystemDrive(storages::kNetworkDrive, "CSyncRemoteFileSystemDrive") {}

 protected:
  HRESULT Connect() override;
  void Disconnect() override;
  HRESULT CheckListingResult(HRESULT result) override;

 private:
  std::string m_StrServer;
  std::string m_StrShare;
  std::string m_StrVolumeRoot;
  bool m_bConnectionMade = false;
};

}  // namespace qv
