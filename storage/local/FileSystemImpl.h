// The file-system implementation the three drive backends share: the item
// paths of a storage below its root folder, listings and characteristics,
// copies, folders, deletion, moves and the metadata folder. Results are
// HRESULTs; failures are published as the thread's storage error.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ComPtr.h"
#include "platform/FileCopy.h"
#include "platform/FindData.h"
#include "platform/LongPaths.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/local/FileSystemRootPath.h"
#include "storage/local/VolumeSnapshot.h"

namespace qv {

// Whether the storage is one of the three drive backends (fixed, removable, network).
bool IsLocalDrive(ISyncPhysicalSystem* storage);

class CWinAPIFileSystemImpl {
 public:
  CWinAPIFileSystemImpl() = default;
  virtual ~CWinAPIFileSystemImpl() = default;
  CWinAPIFileSystemImpl(const CWinAPIFileSystemImpl&) = delete;
  CWinAPIFileSystemImpl& operator=(const CWinAPIFileSystemImpl&) = delete;

  // The progress of a running copy; 1 stops it.
  virtual int32_t OnCopyProgress(uint64_t total, uint64_t done) = 0;
  // Before a writing operation: S_OK lets it go on (the storage lock).
  virtual HRESULT RefreshLock() { return S_OK; }
  // At the session's end, after the temporary folder is gone: the lock file
  // lives beside it in the metadata folder.
  virtual void ReleaseLock() {}

  void SetRootPath(CSyncRootFileSystemPathAttribute* root) { m_spRootPath = ComPtr(root); }
  CSyncRootFileSystemPathAttribute* RootPath() const { return m_spRootPath.Get(); }
  const std::string& RootPathText() const { return m_StrRootPath; }

  // Paths, listings and characteristics.
  HRESULT GetSpecialPathImpl(int32_t kind, ISyncPathAttribute** path);
  HRESULT CreateFullPath(ISyncPathAttribute* path, std::string& fullPath);
  HRESULT GetPathIDImpl(ISyncPathAttribute* path, ISyncAttribute** id);
  HRESULT GetHumanReadablePathImpl(ISyncPathAttribute* path, ISyncAttribute** text);
  HRESULT FindFirstItemImpl(ISyncPathAttribute* folder, SyncFindHandle* handle,
                            ISyncItemCharacteristics** item);
  HRESULT FindNextItemImpl(SyncFindHandle* handle, ISyncItemCharacteristics** item);
  HRESULT FindCloseItemImpl(SyncFindHandle handle);
  HRESULT GetItemCharacteristicsImpl(ISyncPathAttribute* path, ISyncItemCharacteristics** item);
  HRESULT CreateSynchronizationItemImpl(ISyncPathAttribute* path, ISyncItemCharacteristics** item);
  HRESULT CreatePathAttributeImpl(ISyncAttribute* name, ISyncPathAttribute* parent,
                                  ISyncPathAttribute** path);
  HRESULT InitializeRootCharacteristics(ISyncItemCharacteristics** root);
  // From the volume's file-system name: whether it keeps local times.
  HRESULT InitializeLocalFileTime(const std::string& fileSystem, const std::string& mountOptions);
  // Whether the file system keeps a file's inode number and change time for
  // good: then its files carry change stamps.
  void SetKeepsChangeStamps(bool keeps) { m_bKeepsChangeStamps = keeps; }
  // The step of the times the file system keeps, tried out in the metadata
  // folder and put on the root item. A tree without that folder yet, or whose
  // file system cannot be tried, tells no step, and its times are compared as
  // coarsely as those of a storage that does not tell.
  void PublishTimeStep(ISyncItemCharacteristics* root);

  // Copies.
  HRESULT GetItemImpl(ISyncPathAttribute* path, const char* localFile);
  HRESULT PutItemImpl(ISyncPhysicalSystem* self, const char* localFile, ISyncPathAttribute* path);
  HRESULT CopyItemImpl(ISyncPhysicalSystem* self, ISyncPathAttribute* target,
                       ISyncPhysicalSystem* source, ISyncPathAttribute* sourcePath,
                       ISyncItemCharacteristics* sourceItem, ISyncVersionPolicy* policy,
                       ISyncItemCharacteristics** created);

  // Folders, deletion, moves and the session's metadata folder.
  HRESULT InitializePathFolder();
  // Fails, naming it, when a link stands in the place of the metadata folder
  // or of an entry of it: nothing of the folder's own goes through a link.
  HRESULT CheckOwnFolders();
  HRESULT CloseSessionImpl();
  // Removes what a run killed before its session closed left in the metadata
  // folder: the copies' temporary folder and the state file's temporaries.
  void RemoveLeftTemporaries();
  HRESULT CreateSyncFolderRoot(ISyncPhysicalSystem* source);
  HRESULT CreateTempFolder();
  HRESULT CreateCollectionImpl(ISyncPhysicalSystem* self, ISyncPhysicalSystem* source,
                               ISyncPathAttribute* path, ISyncItemCharacteristics** created);
  HRESULT DeleteItemImpl(ISyncPhysicalSystem* self, ISyncPathAttribute* path,
                         ISyncVersionPolicy* policy);
  HRESULT MoveItemImpl(ISyncPathAttribute* from, ISyncPathAttribute* to);

  bool IsSessionOpened() const { return m_bSessionOpened != 0; }
  void SetSessionOpened(bool opened) { m_bSessionOpened = opened ? 1 : 0; }
  void SetKeepSecurity(bool keep) { m_bKeepSecurity = keep ? 1 : 0; }
  bool KeepsSecurity() const { return m_bKeepSecurity != 0; }
  bool IsLocalTimeVolume() const { return m_bLocalTimeVolume != 0; }
  // Whether item IDs ignore the case of A to Z (the session's setting).
  void SetFoldNameCase(bool fold) { m_bFoldNameCase = fold; }
  void SetShadowCopy(IVolumeSnapshot* snapshot) { m_spShadowCopy = ComPtr(snapshot); }
  IVolumeSnapshot* ShadowCopy() const { return m_spShadowCopy.Get(); }

 private:
  HRESULT MakeCharacteristics(const FindData& found, ISyncPathAttribute* parent,
                              ISyncPathAttribute* location, ISyncItemCharacteristics** item);
  HRESULT InitializeBiasCharacteristic(ISyncItemCharacteristics* item);
  HRESULT CopyExplicitData(ISyncPhysicalSystem* self, ISyncPathAttribute* target,
                           ISyncPhysicalSystem* source, ISyncPathAttribute* sourcePath,
                           ISyncItemCharacteristics* sourceItem, ISyncVersionPolicy* policy,
                           ISyncItemCharacteristics** created);
  HRESULT GetDataAndCopy(ISyncPhysicalSystem* self, ISyncPathAttribute* target,
                         ISyncPhysicalSystem* source, ISyncPathAttribute* sourcePath,
                         ISyncItemCharacteristics* sourceItem, ISyncVersionPolicy* policy,
                         ISyncItemCharacteristics** created);
  // `described` is the target's record when it is known already.
  HRESULT CreateCharacteristicsAndSetAltTime(const std::string& target,
                                             ISyncPathAttribute* targetPath, uint64_t lastWrite,
                                             ISyncItemCharacteristics** created,
                                             std::optional<FindData> described = {});
  bool MakeTempFileName(std::string& name);
  // The copy with the backend's progress; it is flushed unless `options`
  // leave that to a batch.
  HRESULT CopyFileWithProgress(const std::string& from, const std::string& to,
                               FileCopyOptions options = {.flush = true});
  HRESULT CreateFolderLikeSource(const std::string& source, const std::string& target);

  int32_t m_bRootExists = 0;
  bool m_bTempFolderExists = false;  // made once per session, not per copy
  // Whether the file system of the temporaries, and so of every file renamed
  // from there, may keep a hidden attribute: asked once with the folder.
  bool m_bTempFolderKeepsHidden = true;
  int32_t m_bSessionOpened = 0;
  int32_t m_bLocalTimeVolume = 0;
  int32_t m_bKeepSecurity = 0;
  bool m_bKeepsChangeStamps = false;
  int64_t m_nBiasSec = kNoTimeBias;
  bool m_bFoldNameCase = false;
  std::string m_StrRootPath;
  std::string m_StrTempFolder;
  ComPtr<CSyncRootFileSystemPathAttribute> m_spRootPath;
  ComPtr<ISyncPathAttribute> m_spMetadataFolder;
  ComPtr<ISyncPathAttribute> m_spMetadataFile;
  ComPtr<ISyncPathAttribute> m_spVersioningFolder;
  ComPtr<ISyncPathAttribute> m_spTempFolder;
  ComPtr<IVolumeSnapshot> m_spShadowCopy;
  // The metadata folder and everything below it are reached without links.
  std::optional<longpath::OwnFolderGuard> m_OwnFolderGuard;
};

}  // namespace qv
