// The common base of the backends that reach a remote storage through a
// protocol client: the metadata folder layout below the root, full and
// human-readable path texts, item characteristics from listing records with
// the time rules of remote storages, whole items through local temporary
// files, and uploads through a temporary remote name.
#pragma once

#include <cstdint>
#include <string>

#include "attributes/InternetEngine.h"
#include "platform/FindData.h"
#include "storage/backend/SyncBackendObject.h"

namespace qv {

// Some servers take paths relative to the login folder: their backends drop
// every "/" at the start of a full path.
enum class FullPathForm { Absolute, WithoutLeadingSlash };

class CSyncCmnPhysicalSystem
    : public CSyncBackendObject<ISyncPhysicalSystem, ISyncListedItemSource> {
 public:
  using ISyncPhysicalSystem::ReadItem;
  using ISyncPhysicalSystem::WriteItem;

  // GetItem here; a backend whose client holds downloads to a size does so.
  HRESULT GetListedItem(ISyncPathAttribute* path, const char* localFile,
                        uint64_t listedSize) override;

  HRESULT GetSimilarType(int32_t* family) override;
  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) override;
  HRESULT IsSessionOpened(int32_t* opened) override;
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override;
  HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) override;
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override;
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override;
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override;

  // The storage's full path text of the item: the base text for the root,
  // else the base text, "/" and the names from the root.
  virtual HRESULT CreateFullPath(ISyncPathAttribute* path, std::string* text);
  // Builds the special paths and the base texts from the root; nothing is
  // made on the storage. Runs at every OpenSession.
  virtual HRESULT InitializePathFolder();
  // Characteristics of a listing record; with `located` set their location is
  // the record's name below the parent.
  virtual HRESULT CreateSyncFileCharacteristicsByFindData(const FindData& found,
                                                          ISyncPathAttribute* parent,
                                                          ISyncItemCharacteristics** item,
                                                          int32_t located);

  // Makes the root path attribute and clears the session state.
  HRESULT FinalConstruct();

 protected:
  explicit CSyncCmnPhysicalSystem(FullPathForm form = FullPathForm::Absolute) : m_Form(form) {}

  // The backend's own root class.
  virtual HRESULT CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) = 0;

  // The root's characteristics for OpenSession.
  HRESULT InitRoot(ISyncItemCharacteristics** root);
  HRESULT InitializeBiasCharacteristic(ISyncItemCharacteristics* item);
  // Characteristics of an item the backend just listed or wrote: a listing
  // time more than 2 seconds off the reference time gives way to it and is
  // kept as the alternative time; the bias is this computer's.
  HRESULT CreateCharacteristicsAndSetAltTimeBase(const FindData& found, ISyncPathAttribute* path,
                                                 uint64_t referenceTime,
                                                 ISyncItemCharacteristics** item);
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer, CInternetEngine& client);
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer, CInternetEngine& client);
  // With a client that uploads safely: to a temporary name in the metadata
  // folder, then moved into place with a size check; a failed step fails the
  // upload, the temporary removed and the target as it was.
  HRESULT UploadFileSafely(const std::string& local, const std::string& remote,
                           CInternetEngine& client);
  // The remote folder that holds the path, with its missing parents.
  HRESULT CreateFolderBySpecifiedPath(const std::string& remote, CInternetEngine& client);

  // Whether item IDs below this storage ignore the case of A to Z.
  bool FoldsNameCase() const { return m_bFoldNameCase; }

  ComPtr<ISyncRootPathAttribute> m_spRoot;
  ComPtr<ISyncPathAttribute> m_spMetadataFolder;
  ComPtr<ISyncPathAttribute> m_spMetadataFile;
  ComPtr<ISyncPathAttribute> m_spVersioningFolder;
  ComPtr<ISyncPathAttribute> m_spTempFolder;
  int32_t m_bSessionOpened = 0;
  int64_t m_nTimeBiasSec = kNoTimeBias;
  std::string m_StrBase;
  std::string m_StrHumanReadableBase;
  std::string m_StrTempFolder;
  uint64_t m_nBytesDone = 0;

 private:
  static int32_t UploadProgress(const uint64_t* total, const uint64_t* done, void* context);
  bool IsRoot(ISyncPathAttribute* path) const;

  FullPathForm m_Form;
  bool m_bFoldNameCase = false;
};

}  // namespace qv
