/*
 * Finds the storage type of a location from its first leg and turns its legs into the definitions
 * a backend is given. GetPhysicalLevelTypeByPath passes the head of the leg list on; from there a
 * drive goes to the drive manager's record, a variable back to the path it resolves to, and other
 * kinds to their descriptor. InitPhysicalLevelTypeAndPathCharacteristics settles the type first,
 * then adds the definitions. The GetPhysicalLevelType functions write the type only when they
 * return 1.
 */
#include "storage/StorageKinds.h"

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/DaString.h"
#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/DeviceRecords.h"
#include "storage/locations/LegKinds.h"
#include "storage/locations/VariableLegs.h"

namespace qv {
namespace {

namespace type = storage_type;

// The type of a storage whose leg kind alone gives it; the drives, variables
// and kinds without a backend are not among them.
int32_t TypeOfRemoteKind(int32_t legKind) {
  if (legKind == leg::kServerName) return type::kNetworkDrive;
  const StorageDescriptor* kind = StorageOfLegKind(legKind);
  // The mark for "no type" is -1 because 0 is a storage type itself, kPerItemArchive.
  if (!kind || kind->Has(kStorageDrive) || kind->Has(kStorageNeverOpens)) return -1;
  return kind->type;
}

int32_t TypeOfDriveLeg(CPathBase* leg, int32_t* type) {
  std::string mountPoint;
  if (!leg->GetAsString(mountPoint) || mountPoint.empty()) {
    QV_GENERAL_ERROR("GetPhysicalLevelTypeByFirstLeg");
    return 0;
  }
  return GetPhysicalLevelTypeByDriveLetter(mountPoint, type);
}

// Only S_OK counts as having text; another success code such as S_FALSE gives false as well.
bool TextOfAttribute(ISyncAttribute* attribute, std::string& text) {
  return attribute && GetStringAttributeText(attribute, text) == S_OK;
}

}  // namespace

int32_t GetPhysicalLevelTypeByFirstLeg(CPathBase* leg, int32_t* type) {
  if (!leg || !type) {
    QV_GENERAL_ERROR("GetPhysicalLevelTypeByFirstLeg");
    return 0;
  }
  switch (const int32_t kind = leg->GetLegKind()) {
    case leg::kStartUpDrive:
      return TypeOfDriveLeg(leg, type);
    case leg::kWindowsDrive:
      // A drive whose device kind is a server name is a network drive by its leg alone, so it gets
      // its type without a drive record.
      if (leg->GetDeviceKind() != leg::kServerName) return TypeOfDriveLeg(leg, type);
      *type = type::kNetworkDrive;
      return 1;
    case leg::kSystemVariable:
    case leg::kShellVariable: {
      auto* variable = dynamic_cast<CVariableLeg*>(leg);
      // A variable takes the type of the path it stands for, whose first leg may be a drive or
      // another variable. An unresolved one gives 0 with no error reported.
      if (!variable || !variable->ResolvedPath()) return 0;
      return GetPhysicalLevelTypeByPath(variable->ResolvedPath()->GetLegList().Peek(), type);
    }
    default:
      if (TypeOfRemoteKind(kind) < 0) return 0;
      *type = TypeOfRemoteKind(kind);
      return 1;
  }
}

int32_t GetPhysicalLevelTypeByPath(CUnivList* legs, int32_t* type) {
  if (!legs || legs->GetItemCount() == 0) {
    QV_GENERAL_ERROR("GetPhysicalLevelTypeByPath");
    return 0;
  }
  return GetPhysicalLevelTypeByFirstLeg(PathOf(legs->GetHead()), type);
}

int32_t GetPhysicalLevelTypeByDriveLetter(std::string_view mountPoint, int32_t* type) {
  IDeviceRecords* records = DeviceRecords();
  if (!records || !type) {
    QV_GENERAL_ERROR("GetPhysicalLevelTypeByDriveLetter");
    return 0;
  }
  // A drive that fails the check or has no record is an ordinary "no type" and is not reported,
  // unlike the missing arguments above.
  if (!records->CheckDrive(mountPoint)) return 0;
  const DriveRecord* record = records->FindDrive(mountPoint);
  if (!record) return 0;
  switch (record->kind) {
    case DriveKind::Removable:
      *type = type::kRemovableDrive;
      return 1;
    case DriveKind::Network:
      *type = type::kNetworkDrive;
      return 1;
    case DriveKind::Fixed:
      *type = record->origin == DriveOrigin::Arrival ? type::kRemovableDrive : type::kFixedDrive;
      return 1;
  }
  // Reached only when the record holds a kind outside the three cases.
  return 0;
}

bool AddLegDefinition(LegDefinitionList& list, std::string_view leg,
                      const Characteristics* characteristics) {
  // Filled aside and moved into the list as the last step, so an early return leaves no half-made
  // entry behind. With null or empty characteristics its attribute map stays null.
  LegDefinition definition{std::string(leg), {}};
  if (characteristics && !characteristics->empty()) {
    if (!CreateAttributeMapHolder(definition.attributes)) {
      QV_GENERAL_ERROR("AddLegDefinition");
      return false;
    }
    for (const auto& [key, value] : *characteristics) {
      if (value.IsObject() && !dynamic_cast<CDaString*>(value.GetPtr())) {
        QV_GENERAL_ERROR("AddLegDefinition");
        return false;
      }
      if (!value.IsNotNull()) continue;
      ComPtr<ISyncAttribute> attribute;
      if (value.IsInteger()) {
        ISyncNumberAttribute* number = nullptr;
        if (CreateNumberAttribute(&number, key) == S_OK) {
          attribute = ComPtr<ISyncAttribute>(number);
          number->Set(static_cast<uint64_t>(value.GetInt()));
        }
      } else if (auto* string = dynamic_cast<CDaString*>(value.GetPtr())) {
        MakeStringAttribute(key, string->Text().c_str(), attribute);
      } else {
        QV_GENERAL_ERROR("AddLegDefinition");
        return false;
      }
      // If the number attribute could not be created, attribute is still null, so this one check
      // catches that as well as a map that refuses the element.
      if (!attribute || definition.attributes->SetElement(key, attribute.Get()) != S_OK) {
        QV_GENERAL_ERROR("AddLegDefinition");
        return false;
      }
    }
  }
  list.push_back(std::move(definition));
  return true;
}

bool SplitPathIntoLegNames(const char* path, LegDefinitionList& list) {
  if (!path) return false;
  const std::string_view text(path);
  // For "\\?\C:\Data" the pieces are "", "", "?", "C:" and "Data", of which the last two become
  // definitions. Empty pieces are skipped, so doubled or trailing separators add nothing. The last
  // piece sets end to the text's size, and start = end + 1 then ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view name = text.substr(start, end - start);
    if (!name.empty() && name != "?") list.push_back({std::string(name), {}});
    start = end + 1;
  }
  return true;
}

int32_t DeviceKindToExplicitType(int32_t kind) {
  // No drive record is consulted here, so a start-up drive is always fixed. A server name gives 0,
  // whereas the first-leg lookup answers kNetworkDrive for it.
  if (kind == leg::kStartUpDrive) return type::kFixedDrive;
  if (kind == leg::kServerName) return 0;
  const StorageDescriptor* storage = StorageOfLegKind(kind);
  return storage ? storage->type : 0;
}

int32_t GetEffectiveExplicitType(ISyncPhysicalSystem* storage) {
  int32_t explicitType = 0;
  if (!storage || Failed(storage->GetExplicitType(&explicitType))) return 0;
  // The archive layer answers with its own type, so the search goes on in the storage it wraps,
  // through nested layers too. Since kPerItemArchive is 0, a result of 0 means that no inner type
  // was found.
  if (explicitType != type::kPerItemArchive) return explicitType;
  const ComPtr<ISyncStorage> layer = QueryAs<ISyncStorage>(storage);
  ComPtr<ISyncPhysicalSystem> inner;
  if (!layer || Failed(layer->GetAggregatedSystem(inner.Out())) || !inner) return 0;
  return GetEffectiveExplicitType(inner.Get());
}

bool GetPathAttributeDisplayText(ISyncPathAttribute* path, std::string& text) {
  ComPtr<ISyncAttribute> name;
  return path && !Failed(path->GetHumanReadableName(name.Out())) &&
         TextOfAttribute(name.Get(), text);
}

// Here the storage words the path, while GetPathAttributeDisplayText asks the path for its own
// readable name.
bool GetHumanReadablePathText(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                              std::string& text) {
  ComPtr<ISyncAttribute> name;
  return storage && path && !Failed(storage->GetHumanReadablePath(path, name.Out())) &&
         TextOfAttribute(name.Get(), text);
}

bool GetRootPathDisplayText(ISyncPhysicalSystem* storage, std::string& text) {
  ComPtr<ISyncPathAttribute> root;
  // A backend may succeed with a null root while it has not built one yet (see CopySpecialPath);
  // the null check in GetPathAttributeDisplayText turns that into false.
  return storage && !Failed(storage->GetSpecialPath(kSpecialPathRoot, root.Out())) &&
         GetPathAttributeDisplayText(root.Get(), text);
}

bool MakeIDAttributeValue(const CID& attributeId, const CID& value,
                          ComPtr<ISyncAttribute>& attribute) {
  ISyncIDAttribute* made = nullptr;
  if (CreateIDAttribute(&made, attributeId) != S_OK) return false;
  // The holder is replaced before the value is set, so after a false return its content must not
  // be used.
  attribute = ComPtr<ISyncAttribute>(made);
  return made->Set(value) == S_OK;
}

bool CreateObjectListHolder(ComPtr<ISyncObjectList>& holder) {
  ISyncObjectList* made = nullptr;
  // On failure the holder keeps what it held before; CreateAttributeMapHolder behaves the same
  // way.
  if (CreateObjectList(&made) != S_OK) return false;
  holder = ComPtr<ISyncObjectList>(made);
  return true;
}

bool CreateAttributeMapHolder(ComPtr<ISyncAttributeMap>& holder) {
  ISyncAttributeMap* made = nullptr;
  if (CreateAttributeMap(&made) != S_OK) return false;
  holder = ComPtr<ISyncAttributeMap>(made);
  return true;
}

}  // namespace qv

int32_t SyncMixedDataCreator::GetPhysicalLevelTypeByPathCharacteristics(CPathBase* location,
                                                                        int32_t* type) {
  if (!location) {
    QV_GENERAL_ERROR("SyncMixedDataCreator::GetPhysicalLevelTypeByPathCharacteristics");
    return 0;
  }
  return qv::GetPhysicalLevelTypeByPath(location->GetLegList().Peek(), type);
}

int32_t SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(
    CPathBase* location, int32_t* type, qv::LegDefinitionList& list) {
  // This call also turns away a null location and an empty leg list, which lets the next line use
  // location unchecked. A location without a storage type adds no definitions.
  if (!GetPhysicalLevelTypeByPathCharacteristics(location, type)) return 0;
  const CTTPtr<CUnivList> legs = location->GetLegList();
  if (!legs.Peek()) {
    QV_GENERAL_ERROR("SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics");
    return 0;
  }
  for (const CPathBasePtr& leg : LegsOf(legs.Peek())) {
    if (!leg.Peek()) {
      QV_GENERAL_ERROR("SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics");
      return 0;
    }
    std::string text;
    // Returning from inside the loop does not undo earlier legs: a failure at the third leaves two
    // definitions in the list, so a caller must not use the list after a 0.
    if (!leg.Peek()->GetAsStringWithoutPrefix(text)) return 0;
    const qv::Characteristics characteristics = ConnectionCharacteristics(leg.Peek());
    if (!qv::AddLegDefinition(list, text, &characteristics)) return 0;
  }
  return 1;
}
