// FTP backends as the factory makes them, for a server on 127.0.0.1.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/ComPtr.h"
#include "storage/StorageKinds.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/values/AttributeFactory.h"
#include "storage/values/AttributeHelpers.h"

namespace qv::test {

// A field left at its default puts no entry in the map, so FtpLocation{} describes a server
// without any settings. That isn't the same as 0: passive = 0 stores an entry with the value 0.
struct FtpLocation {
  int64_t port = -1;  // -1: no "PortNumber"
  int passive = -1;   // -1: no "PassiveMode"
  int utf8 = -1;      // -1: no "UTF8Mode"
  std::string login;  // empty: none
  std::string password;
};

// The backend of the server's location with the folder legs below it; null
// when a step fails.
inline ComPtr<ISyncPhysicalSystem> NewFtpBackend(const FtpLocation& location,
                                                 std::initializer_list<const char*> folders = {}) {
  ISyncPhysicalSystem* made = nullptr;
  if (Failed(CreatePhysicalSystemByExplicitType(storage_type::kFTP, &made))) return {};
  // The factory hands over a reference, and adopting it adds no second one. An early return below
  // then releases the backend.
  auto system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  ISyncAttributeMap* map = nullptr;
  if (Failed(CreateAttributeMap(&map))) return {};
  const ComPtr<ISyncAttributeMap> members(map);
  // A negative value counts as success, because a setting left out isn't an error. Otherwise the
  // attribute must be made and stored under its key, and the second step is skipped if the first
  // fails.
  const auto number = [&](const CID& key, int64_t value) {
    ComPtr<ISyncAttribute> attribute;
    return value < 0 || (Succeeded(MakeNumberAttribute(key, static_cast<uint64_t>(value), attribute)) &&
                         Succeeded(members->SetElement(key, attribute.Get())));
  };
  // Works like the number helper with an empty string as the mark for "left out", so an empty
  // login or password can't be stored as an entry.
  const auto text = [&](const CID& key, const std::string& value) {
    ComPtr<ISyncAttribute> attribute;
    return value.empty() || (Succeeded(MakeStringAttribute(key, value.c_str(), attribute)) &&
                             Succeeded(members->SetElement(key, attribute.Get())));
  };
  if (!number(::PortNumber, location.port) || !number(::PassiveMode, location.passive) ||
      !number(::UTF8Mode, location.utf8) || !text(::LoginName, location.login) ||
      !text(::Password, location.password))
    return {};
  if (Failed(system->AddLegToPathDefinition("127.0.0.1", members.Get()))) return {};
  for (const char* folder : folders)
    if (Failed(system->AddLegToPathDefinition(folder, nullptr))) return {};
  return system;
}

}  // namespace qv::test
