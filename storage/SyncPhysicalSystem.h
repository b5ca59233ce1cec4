// The storage interface: every storage a job can synchronise is reached
// through one backend object answering ISyncPhysicalSystem, its storage policy
// and a connection point for progress events. "Out" arguments receive a new
// reference; "in" interfaces are borrowed for the call. A failure, and a
// success status of facility 4, leaves an error-info object on the thread
// (attributes/SyncErrors.h).
#pragma once

#include <cstdint>

#include "attributes/ItemCharacteristics.h"
#include "attributes/PathAttributes.h"
#include "attributes/SyncBuffer.h"
#include "attributes/SyncErrors.h"

namespace qv {

// {A0DA07A5-4B34-47A7-8272-E62DABA0E295}
inline constexpr InterfaceId IID_ISyncStorage =
    MakeInterfaceId(0xA0DA07A5, 0x4B34, 0x47A7, {0x82, 0x72, 0xE6, 0x2D, 0xAB, 0xA0, 0xE2, 0x95});
// {ACCB7109-7FE7-4B8D-B8DF-796F714C77CE}
inline constexpr InterfaceId IID_ISyncStoragePolicy =
    MakeInterfaceId(0xACCB7109, 0x7FE7, 0x4B8D, {0xB8, 0xDF, 0x79, 0x6F, 0x71, 0x4C, 0x77, 0xCE});
// {166EF85C-64AC-4CFA-9CE6-2EF0C726F234}
inline constexpr InterfaceId IID_ISyncPhysicalSystemEvents =
    MakeInterfaceId(0x166EF85C, 0x64AC, 0x4CFA, {0x9C, 0xE6, 0x2E, 0xF0, 0xC7, 0x26, 0xF2, 0x34});
// {3161E8BE-B9AC-40E4-A81E-C1E99B29E903}
inline constexpr InterfaceId IID_ISyncVersionPolicy =
    MakeInterfaceId(0x3161E8BE, 0xB9AC, 0x40E4, {0xA8, 0x1E, 0xC1, 0xE9, 0x9B, 0x29, 0xE9, 0x03});

// {D9F7A69A-E26F-4B3A-90F3-BC0D5BA5E2BD}
inline constexpr InterfaceId IID_ISyncListedItemSource =
    MakeInterfaceId(0xD9F7A69A, 0xE26F, 0x4B3A, {0x90, 0xF3, 0xBC, 0x0D, 0x5B, 0xA5, 0xE2, 0xBD});

// The kinds of GetSpecialPath.
enum SpecialPathKind : int32_t {
  kSpecialPathRoot = 0,          // the synchronised folder
  kSpecialPathMetadata = 1,      // "_QUELVAR" below the root
  kSpecialPathMetadataFile = 2,  // "metadata.xml" in it
  kSpecialPathVersioning = 3,    // "Versioning" in it
  kSpecialPathTemp = 4,          // "temp" in it
};

// Owned by the backend between FindFirstItem and FindCloseItem.
using SyncFindHandle = void*;

class ISyncPhysicalSystem;

// Keeps an old version of an item before it is replaced or deleted.
class ISyncVersionPolicy : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncVersionPolicy;
  using Base = IComUnknown;
  virtual HRESULT Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) = 0;

 protected:
  ~ISyncVersionPolicy() = default;
};

class ISyncPhysicalSystem : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncPhysicalSystem;
  using Base = IComUnknown;
  virtual HRESULT GetExplicitType(int32_t* type) = 0;
  // The family that decides whether two storages copy directly; 0 for every backend.
  virtual HRESULT GetSimilarType(int32_t* family) = 0;
  // Appends one leg of the location (its text, and its connection members,
  // which may be null) to the root path attribute. Before OpenSession only.
  virtual HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) = 0;
  // Connects, checks the root, takes the multi-client lock and describes the
  // root; S_OK at once when open already. The information, when given, is a
  // string value for the session-opened log line.
  virtual HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) = 0;
  virtual HRESULT IsSessionOpened(int32_t* opened) = 0;
  // A storage that collects its changes writes them only with commit set.
  virtual HRESULT CloseSession(int32_t commit) = 0;
  // E_FAIL for a kind it does not know.
  virtual HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) = 0;
  // A string value (the null key as ID) with the item's full path text.
  virtual HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) = 0;
  virtual HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) = 0;
  // The settings for no versioning give S_OK and no policy.
  virtual HRESULT CreateVersionPolicy(int32_t reserved, ISyncAttributeMap* settings,
                                      ISyncVersionPolicy** policy) = 0;
  // Appends the item's whole contents to the buffer.
  virtual HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) = 0;
  // The buffer's blocks, in order, as the whole contents; missing parents are made.
  virtual HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) = 0;
  virtual HRESULT GetItem(ISyncPathAttribute* path, const char* localFile) = 0;
  virtual HRESULT PutItem(const char* localFile, ISyncPathAttribute* path) = 0;
  // Copies one file of the source storage here; the source's characteristics
  // may be null.
  virtual HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                           ISyncPathAttribute* sourcePath,
                           ISyncItemCharacteristics* sourceCharacteristics,
                           ISyncItemCharacteristics** created) = 0;
  virtual HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) = 0;
  // A local source folder at the same path is the new folder's template.
  virtual HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                                   ISyncItemCharacteristics** created) = 0;
  // The policy (may be null) keeps a version first.
  virtual HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) = 0;
  virtual HRESULT DeleteCollection(ISyncPathAttribute* path) = 0;
  // The first child with a handle; an empty folder ends its listing itself and
  // answers S_OK with neither.
  virtual HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                                ISyncItemCharacteristics** item) = 0;
  // S_OK without characteristics at the end.
  virtual HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) = 0;
  // Also after a failed FindNextItem; E_FAIL for a null handle.
  virtual HRESULT FindCloseItem(SyncFindHandle handle) = 0;
  virtual HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                         ISyncItemCharacteristics** item) = 0;
  // Empty characteristics located at the path (with the storage's time bias),
  // for an item that does not exist yet.
  virtual HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                            ISyncItemCharacteristics** item) = 0;
  // The path of a child (a string name value) of the parent; null means the root.
  virtual HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                                      ISyncPathAttribute** path) = 0;

 protected:
  ~ISyncPhysicalSystem() = default;
};

// A storage whose downloads can be held to the size its listing gave an
// item: a server that sends more fails the copy instead of filling the disk.
class ISyncListedItemSource : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncListedItemSource;
  using Base = IComUnknown;
  // GetItem, the item's bytes held to `listedSize`.
  virtual HRESULT GetListedItem(ISyncPathAttribute* path, const char* localFile,
                                uint64_t listedSize) = 0;

 protected:
  ~ISyncListedItemSource() = default;
};

// The per-item archive layer over another storage.
class ISyncStorage : public ISyncPhysicalSystem {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncStorage;
  using Base = ISyncPhysicalSystem;
  virtual HRESULT GetStorageType(int32_t* type) = 0;
  virtual HRESULT InitializePhysicalSystem(ISyncPhysicalSystem* system) = 0;
  virtual HRESULT GetAggregatedSystem(ISyncPhysicalSystem** system) = 0;
  virtual HRESULT GetSpecialStorageState(ISyncItemCharacteristics* item, int32_t* state) = 0;
  virtual HRESULT SetSpecialStorageState(ISyncItemCharacteristics* item, int32_t state) = 0;
  virtual HRESULT ProcessItemForSpecialState(ISyncItemCharacteristics* item,
                                             ISyncVersionPolicy* policy,
                                             ISyncItemCharacteristics** result) = 0;
  virtual HRESULT NeedsStoragePathAttribute(int32_t* needed) = 0;
  virtual HRESULT CreateStoragePathAttribute(int32_t form, ISyncAttribute* name,
                                             ISyncPathAttribute* parent,
                                             ISyncPathAttribute** path) = 0;
  virtual HRESULT GetStorageHumanReadableName(int32_t form, ISyncItemCharacteristics* item,
                                              ISyncAttribute** name) = 0;

 protected:
  ~ISyncStorage() = default;
};

// Truth values, not HRESULTs.
class ISyncStoragePolicy : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncStoragePolicy;
  using Base = IComUnknown;
  // 1: every change reaches the storage when its operation ends; 0: changes
  // are recorded and applied at CloseSession.
  virtual int32_t AcceptanceChangesPolicy() = 0;
  // 1: folders are items of their own, made before a version moves into them.
  virtual int32_t ExistenceCollectionPolicy() = 0;
  // 1: versions are kept by moving items inside the storage; 0: by copying.
  virtual int32_t MovementItemPolicy() = 0;

 protected:
  ~ISyncStoragePolicy() = default;
};

// The progress sinks of the engine.
class ISyncPhysicalSystemEvents : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncPhysicalSystemEvents;
  using Base = IComUnknown;
  // 1 stops the running transfer; any other value goes on.
  virtual HRESULT OnProgress(const uint64_t* total, const uint64_t* done) = 0;

 protected:
  ~ISyncPhysicalSystemEvents() = default;
};

}  // namespace qv
