// Azure backends as the factory makes them, for the cloud fixture's account.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"

namespace qv::test {

struct AzureLocation {
  static constexpr const char* kFixtureKey = "dGhlIGZpeHR1cmUncyBzaGFyZWQga2V5IG9mIHF1ZWx2YXIh";

  std::string account = "quelvar";
  std::string key = kFixtureKey;
  std::string container = "box";  // kept even when empty
  int secure = 1;
};

// The backend of the container with the folder legs below it; null when a
// step fails.
inline ComPtr<ISyncPhysicalSystem> NewAzureBackend(const AzureLocation& location,
                                                   std::initializer_list<const char*> folders) {
  LocationMembers members;
  members.Text(::Account, location.account)
      .Text(::SharedKey, location.key)
      .Number(::SecurityMode, location.secure);
  members.texts.emplace_back(::Container, location.container);
  return NewServerBackend(storage_type::kAzure, members, folders);
}

}  // namespace qv::test
