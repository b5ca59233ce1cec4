// WebDAV backends as the factory makes them, for a server on 127.0.0.1.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"

namespace qv::test {

struct WebDavLocation {
  int port = 0;  // 0: no "PortNumber"
  int secure = -1;  // -1: no "SecurityMode"
  std::string login;  // empty: none
  std::string password;
};

// The backend of the server's location with the folder legs below it; null
// when a step fails.
inline ComPtr<ISyncPhysicalSystem> NewWebDavBackend(const WebDavLocation& location,
                                                    std::initializer_list<const char*> folders) {
  LocationMembers members;
  members.Number(::SecurityMode, location.secure).Number(::PortNumber, location.port ? location.port : -1);
  // A login goes with its password, even an empty one.
  if (!location.login.empty())
    members.texts = {{::LoginName, location.login}, {::Password, location.password}};
  return NewServerBackend(storage_type::kWebDAV, members, folders);
}

}  // namespace qv::test
