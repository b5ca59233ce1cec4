// The local archive storage ("larc", type 10): one ZIP file on a local or
// network drive as a whole storage, its folder and file entries the storage's
// folders and files. A session reads the listing once and stages every change
// (new content in local files, renames, deletions, new folders); closing with
// save writes one complete new archive beside the old one and renames it over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ComPtr.h"
#include "storage/archive/ArchiveSettings.h"
#include "storage/archive/PrivateTempFolder.h"
#include "storage/backend/SyncBackendObject.h"
#include "storage/local/FileSystemRootPath.h"
#include "storage/local/archive/ArchiveReplacement.h"
#include "storage/zip/ArchiveObject.h"

namespace qv {

class CSyncLocalArchivePhysicalSystem final : public CSyncBackendObject<ISyncPhysicalSystem> {
 public:
  CSyncLocalArchivePhysicalSystem() = default;
  // Closes the archive without saving.
  ~CSyncLocalArchivePhysicalSystem() override;
  HRESULT FinalConstruct();

  HRESULT GetExplicitType(int32_t* type) override;
  HRESULT GetSimilarType(int32_t* family) override;
  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) override;
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  HRESULT IsSessionOpened(int32_t* opened) override;
  HRESULT CloseSession(int32_t save) override;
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

  // Changes are applied when the session is saved; folders are entries of
  // their own; versions are kept by moving entries.
  int32_t AcceptanceChangesPolicy() override { return 0; }
  int32_t ExistenceCollectionPolicy() override { return 1; }
  int32_t MovementItemPolicy() override { return 1; }

  // The progress of a save, from the archive writer; 1 stops it.
  static int32_t SaveProgress(uint64_t total, uint64_t done, void* backend);

 private:
  HRESULT InitializePathFolder();
  HRESULT InitializeRootCharacteristics(ISyncItemCharacteristics** root);
  HRESULT SaveArchive();
  void CloseArchive();
  // The entry path of a path attribute: empty for the root.
  HRESULT CreatePathInArchive(ISyncPathAttribute* path, std::string& entry);
  // The entry, when the list holds it and it is not deleted in this session.
  const CArchiveItem* FindLiveEntry(const std::string& entry) const;
  HRESULT DeleteItemImpl(ISyncPathAttribute* path, ISyncVersionPolicy* policy);
  HRESULT ExtractEntry(const std::string& entry, const std::string& target, const char* label);
  HRESULT GeneralError(const char* operation, int line);

  ComPtr<CSyncRootFileSystemPathAttribute> m_spRoot;
  ComPtr<ISyncPathAttribute> m_spMetadataFolder;
  ComPtr<ISyncPathAttribute> m_spMetadataFile;
  ComPtr<ISyncPathAttribute> m_spVersioningFolder;
  std::string m_StrArchivePath;
  // The staged contents of the session.
  PrivateTempFolder m_Staging;
  ArchiveSettings m_Settings;
  ZipArchiveHandler m_Handler;
  CArchiveObject m_Entries;
  int32_t m_bSessionOpened = 0;
  int32_t m_bArchiveExists = 0;
  // The archive file as the session read it: a save over a file that another
  // program changed since would lose that program's work.
  FileIdentity m_OpenedArchive;
  uint64_t m_nLastProgress = 0;
  // The engine's changed-items policy: the copy of the storage interface
  // carries none of its own.
  ComPtr<ISyncVersionPolicy> m_spChangePolicy;
};

}  // namespace qv
