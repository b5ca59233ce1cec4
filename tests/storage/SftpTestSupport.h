// SFTP backends as the factory makes them, for a server on 127.0.0.1, and
// the trust in that server's host key.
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
  ISyncPhysicalSystem* made = nullptr;
  if (Failed(CreatePhysicalSystemByExplicitType(storage_type::kSFTP, &made))) return {};
  auto system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  ISyncAttributeMap* map = nullptr;
  if (Failed(CreateAttributeMap(&map))) return {};
  const ComPtr<ISyncAttributeMap> members(map);
  const auto number = [&](const CID& key, int64_t value) {
    ComPtr<ISyncAttribute> attribute;
    return value < 0 ||
           (Succeeded(MakeNumberAttribute(key, static_cast<uint64_t>(value), attribute)) &&
            Succeeded(members->SetElement(key, attribute.Get())));
  };
  const auto text = [&](const CID& key, const std::string& value) {
    ComPtr<ISyncAttribute> attribute;
    return value.empty() || (Succeeded(MakeStringAttribute(key, value.c_str(), attribute)) &&
                             Succeeded(members->SetElement(key, attribute.Get())));
  };
  if (!number(::PortNumber, location.port) || !text(::LoginName, location.login) ||
      !text(::Password, location.password) || !text(::PrivateKeyPath, location.privateKeyPath))
    return {};
  if (Failed(system->AddLegToPathDefinition("127.0.0.1", members.Get()))) return {};
  for (const char* folder : folders)
    if (Failed(system->AddLegToPathDefinition(folder, nullptr))) return {};
  return system;
}

}  // namespace qv::test
