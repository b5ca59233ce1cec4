// A folder on an SFTP server (type 5, "sftp"): the location's first leg is
// the server with its login settings, the legs below it the folders under
// the login folder.
#pragma once

#include <string>

#include "net/SftpEngine.h"
#include "storage/remote/RemoteBackend.h"
#include "storage/values/RootPathAttributes.h"

namespace qv {

// Path text "/" and the folder legs joined by "/"; shown as
// "sftp://server/folders".
class CSyncRootSFTPSystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() override;
};

class CSyncSFTPPhysicalSystem : public CSyncRemotePhysicalSystem {
 public:
  CSyncSFTPPhysicalSystem()
      : CSyncRemotePhysicalSystem(5, "sftp", "CSyncSFTPPhysicalSystem",
                                  FullPathForm::WithoutLeadingSlash) {}

  CSftpEngine m_Client;

 protected:
  CInternetEngine& Client() override { return m_Client; }
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  HRESULT CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) override;
};

}  // namespace qv
