// FTP backends as the factory makes them, for a server on 127.0.0.1.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"

namespace qv::test {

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
  return NewServerBackend(storage_type::kFTP,
                          LocationMembers()
                              .Number(::PortNumber, location.port)
                              .Number(::PassiveMode, location.passive)
                              .Number(::UTF8Mode, location.utf8)
                              .Text(::LoginName, location.login)
                              .Text(::Password, location.password),
                          folders);
}

}  // namespace qv::test
