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

#include "platform/ComObject.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/locations/PathBase.h"

namespace qv {

// The explicit types of the storages, as GetExplicitType answers them.
namespace storage_type {
inline constexpr int32_t kPerItemArchive = 0;
inline constexpr int32_t kFixedDrive = 1;
inline constexpr int32_t kRemovableDrive = 2;
inline constexpr int32_t kNetworkDrive = 3;
inline constexpr int32_t kFTP = 4;
inline constexpr int32_t kSFTP = 5;
inline constexpr int32_t kWebDAV = 6;
inline constexpr int32_t kAmazonS3 = 7;
inline constexpr int32_t kTolbrane = 8;
inline constexpr int32_t kMobileDevice = 9;
inline constexpr int32_t kLocalArchive = 10;
inline constexpr int32_t kGoogleDrive = 11;
inline constexpr int32_t kAzure = 12;
inline constexpr int32_t kOneDrive = 13;
inline constexpr int32_t kDropbox = 14;
inline constexpr int32_t kAmazonCloudDrive = 15;
inline constexpr int32_t kGoogleCloudStorage = 16;
inline constexpr int32_t kBox = 17;
inline constexpr int32_t kCorvanelStorage = 18;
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
