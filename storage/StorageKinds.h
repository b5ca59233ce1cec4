// What a storage backend needs of a location before it opens: the storage
// type its device leg names (drives by how the drive manager recorded their
// mount), and the leg definitions it is given one by one, each a leg's text
// with the leg's connection characteristics as attributes. Also the small
// display and creation helpers the engine uses around a backend.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attributes/StorageDescriptors.h"
#include "platform/ComObject.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/locations/PathBase.h"

namespace qv {

// The explicit types of the storages, as GetExplicitType answers them: their
// descriptors', and the per-item archive layer's over any of them.
namespace storage_type {
inline constexpr int32_t kPerItemArchive = 0;
inline constexpr int32_t kFixedDrive = storages::kFixedDrive.type;
inline constexpr int32_t kRemovableDrive = storages::kRemovableDrive.type;
inline constexpr int32_t kNetworkDrive = storages::kNetworkDrive.type;
inline constexpr int32_t kFTP = storages::kFTP.type;
inline constexpr int32_t kSFTP = storages::kSFTP.type;
inline constexpr int32_t kWebDAV = storages::kWebDAV.type;
inline constexpr int32_t kAmazonS3 = storages::kAmazonS3.type;
inline constexpr int32_t kTolbrane = storages::kTolbrane.type;
inline constexpr int32_t kMobileDevice = storages::kMobileDevice.type;
inline constexpr int32_t kLocalArchive = storages::kLocalArchive.type;
inline constexpr int32_t kGoogleDrive = storages::kGoogleDrive.type;
inline constexpr int32_t kAzure = storages::kAzure.type;
inline constexpr int32_t kOneDrive = storages::kOneDrive.type;
inline constexpr int32_t kDropbox = storages::kDropbox.type;
inline constexpr int32_t kAmazonCloudDrive = storages::kAmazonCloudDrive.type;
inline constexpr int32_t kGoogleCloudStorage = storages::kGoogleCloudStorage.type;
inline constexpr int32_t kBox = storages::kBox.type;
inline constexpr int32_t kCorvanelStorage = storages::kCorvanel.type;
}  // namespace storage_type

struct LegDefinition {
  std::string leg;
  ComPtr<ISyncAttributeMap> attributes;  // null without characteristics
};
using LegDefinitionList = std::vector<LegDefinition>;

using Characteristics = std::vector<std::pair<CID, DaValue>>;

// 1 with the type when the leg names a storage a backend exists for, else 0.
int32_t GetPhysicalLevelTypeByFirstLeg(CPathBase* leg, int32_t* type);
// The type of the first leg of the list.
int32_t GetPhysicalLevelTypeByPath(CUnivList* legs, int32_t* type);
// The type of the drive mounted at the mount point, by the drive manager's
// record: a removable volume, or a fixed one attached while the application
// runs, is removable.
int32_t GetPhysicalLevelTypeByDriveLetter(std::string_view mountPoint, int32_t* type);

// Appends one definition; numbers become number attributes and string objects
// string attributes under their member keys, null objects are left out.
// Nothing is appended on failure.
bool AddLegDefinition(LegDefinitionList& list, std::string_view leg,
                      const Characteristics* characteristics);
// One definition per name of a path whose names "\" separates; the "\\?\"
// prefix of long paths adds none.
bool SplitPathIntoLegNames(const char* path, LegDefinitionList& list);

// The storage type of a storage kind (the leg kind of its device leg); 0 for none.
int32_t DeviceKindToExplicitType(int32_t kind);
// The type of the storage, or of the storage inside the per-item archive layer.
int32_t GetEffectiveExplicitType(ISyncPhysicalSystem* storage);

bool GetPathAttributeDisplayText(ISyncPathAttribute* path, std::string& text);
bool GetHumanReadablePathText(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                              std::string& text);
bool GetRootPathDisplayText(ISyncPhysicalSystem* storage, std::string& text);
bool MakeIDAttributeValue(const CID& attributeId, const CID& value,
                          ComPtr<ISyncAttribute>& attribute);
bool CreateObjectListHolder(ComPtr<ISyncObjectList>& holder);
bool CreateAttributeMapHolder(ComPtr<ISyncAttributeMap>& holder);

// The progress sink the engine's operations derive from: progress reaches
// their OnProgressEvent.
class CSyncPhysicalSystemEventSink : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  HRESULT OnProgress(const uint64_t* total, const uint64_t* done) final {
    return OnProgressEvent(total, done);
  }

 protected:
  virtual HRESULT OnProgressEvent(const uint64_t* total, const uint64_t* done) = 0;
};

}  // namespace qv

struct SyncMixedDataCreator {
  static int32_t GetPhysicalLevelTypeByPathCharacteristics(CPathBase* location, int32_t* type);
  // The type, and a definition per leg of the location in order; definitions
  // added before a failure stay.
  static int32_t InitPhysicalLevelTypeAndPathCharacteristics(CPathBase* location, int32_t* type,
                                                             qv::LegDefinitionList& list);
};
