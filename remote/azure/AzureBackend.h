// A folder in an Azure Blob container (type 12, "azure"): the location's
// first leg names the account, its shared key (a sealed secret), the
// container and the security mode; the legs below it are the folders under
// the container's root.
#pragma once

#include <string>

#include "net/azure/AzureEngine.h"
#include "remote/RemoteBackend.h"

namespace qv {

// The blob service domain of the service configuration ("azure", role
// "blob"), the documented one unless the configuration names another.
std::string AzureBlobDomain();

// Shown as "http(s)://account.domain/container/folders".
class CSyncRootAzureSystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() override;
};

class CSyncAzurePhysicalSystem
    : public CSyncRemoteClientSystem<CAzureEngine, CSyncRootAzureSystemPathAttribute> {
 public:
  CSyncAzurePhysicalSystem() : CSyncRemoteClientSystem(12, "azure", "CSyncAzurePhysicalSystem") {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  // Connects and makes sure the container exists.
  bool StartClient(std::string& serverText) override;
  const char* GetItemLabel() const override { return "getitem"; }

 private:
  std::string m_strContainerAsEntered;
};

}  // namespace qv
