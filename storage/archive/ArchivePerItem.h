// The per-item archive layer: a security layer over another storage (its
// aggregated system) that keeps every file of the location as its own ZIP
// archive, "name._sa.zip" beside where the plain file would be, packed and,
// with a password, encrypted. Folders and the metadata files stay plain. The
// layer lists the stored files under their plain names and marks files found
// plain, or in both forms, with a special state the engine resolves.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ComPtr.h"
#include "storage/archive/ArchiveSettings.h"
#include "storage/archive/PrivateTempFolder.h"
#include "storage/backend/SyncBackendObject.h"
#include "storage/zip/ZipFunc.h"

namespace qv {

struct ArchiveNames;

class CSyncStorageArchivePerItem final : public CSyncBackendObject<ISyncStorage> {
 public:
  // A new layer with one reference, without an aggregated system.
  static HRESULT CreateInstance(ISyncStorage** created);
  CSyncStorageArchivePerItem() = default;
  ~CSyncStorageArchivePerItem() override;
  HRESULT FinalConstruct() { return S_OK; }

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

  HRESULT GetStorageType(int32_t* type) override;
  HRESULT InitializePhysicalSystem(ISyncPhysicalSystem* system) override;
  HRESULT GetAggregatedSystem(ISyncPhysicalSystem** system) override;
  HRESULT GetSpecialStorageState(ISyncItemCharacteristics* item, int32_t* state) override;
  HRESULT SetSpecialStorageState(ISyncItemCharacteristics* item, int32_t state) override;
  HRESULT ProcessItemForSpecialState(ISyncItemCharacteristics* item, ISyncVersionPolicy* policy,
                                     ISyncItemCharacteristics** result) override;
  HRESULT NeedsStoragePathAttribute(int32_t* needed) override;
  HRESULT CreateStoragePathAttribute(int32_t form, ISyncAttribute* name, ISyncPathAttribute* parent,
                                     ISyncPathAttribute** path) override;
  HRESULT GetStorageHumanReadableName(int32_t form, ISyncItemCharacteristics* item,
                                      ISyncAttribute** name) override;

  int32_t AcceptanceChangesPolicy() override;
  int32_t ExistenceCollectionPolicy() override;
  int32_t MovementItemPolicy() override;

 private:
  HRESULT ReadConnectionSettings();
  HRESULT InitZip();
  HRESULT InitLocalFileSystem();
  void CloseLocalFileSystem();
  HRESULT OpenAggregatedSession(ISyncItemCharacteristics** root, ISyncAttribute** information);

  // The path of the archive form beside the path, with both names.
  HRESULT CreateArchiveFilePath(ISyncPathAttribute* path, ArchiveNames* names,
                                ComPtr<ISyncPathAttribute>& archive);
  // The path of the plain form; the path itself when it is no archive name.
  HRESULT CreateNativeFilePath(ISyncPathAttribute* path, ComPtr<ISyncPathAttribute>& native);
  HRESULT GetArchiveItem(ISyncPathAttribute* archive, const std::string& localFile);
  HRESULT SetArchiveFileToAggregatedSystem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                                           ISyncItemCharacteristics* sourceItem,
                                           ISyncVersionPolicy* policy,
                                           ISyncItemCharacteristics** created);
  HRESULT CloneItemCharacteristicsForLocalPath(const std::string& localFile,
                                               ISyncItemCharacteristics* sourceItem,
                                               ComPtr<ISyncPathAttribute>& path,
                                               ComPtr<ISyncItemCharacteristics>& clone);
  HRESULT ConvertNativeFileToArchiveFile(ISyncItemCharacteristics* item, ISyncVersionPolicy* policy,
                                         ISyncItemCharacteristics** created);
  // Deletes one form; a form that is not there counts as deleted.
  HRESULT DeleteForm(ISyncPathAttribute* path, ISyncVersionPolicy* policy);
  HRESULT GeneralError(const char* operation, int line);

  int32_t m_bSessionOpened = 0;
  ArchiveSettings m_Settings;
  ZipArchiveHandler m_Handler;
  ComPtr<ISyncPhysicalSystem> m_spAggregated;
  // The packing files of the session, and a fixed drive over their folder
  // from which the aggregated system copies archives in.
  PrivateTempFolder m_TempFolder;
  ComPtr<ISyncPhysicalSystem> m_spTempStorage;
  // The aggregated system's changed-items policy: its copies take none of
  // their own, so converting a plain file versions it through this.
  ComPtr<ISyncVersionPolicy> m_spChangePolicy;
};

}  // namespace qv
