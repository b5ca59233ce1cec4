// SFTP backends as the factory makes them, for a server on 127.0.0.1, and
// the trust in that server's host key.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/Files.h"

namespace qv::test {

struct SftpLocation {
  int64_t port = -1;  // -1: no "PortNumber"
  std::string login;  // empty: none
  std::string password;
  std::string privateKeyPath;
};

// The known-hosts file trusting the server's key on its loopback port.
inline void TrustHostKey(const std::string& knownHosts, int port, const std::string& publicKey) {
  WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(port) + " " + publicKey);
}

// The backend of the server's location with the folder legs below it; null
// when a step fails.
inline ComPtr<ISyncPhysicalSystem> NewSftpBackend(const SftpLocation& location,
                                                  std::initializer_list<const char*> folders = {}) {
  return NewServerBackend(storage_type::kSFTP,
                          LocationMembers()
                              .Number(::PortNumber, location.port)
                              .Text(::LoginName, location.login)
                              .Text(::Password, location.password)
                              .Text(::PrivateKeyPath, location.privateKeyPath),
                          folders);
}

}  // namespace qv::test
