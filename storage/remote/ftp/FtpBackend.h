// A folder on an FTP server (type 4, "ftp"): the location's first leg is the
// server with its connection settings, the legs below it the folders under
// the server's root.
#pragma once

#include <string>

#include "net/FtpEngine.h"
#include "storage/remote/RemoteBackend.h"
#include "storage/values/RootPathAttributes.h"

namespace qv {

// Path text "/" and the folder legs joined by "/"; shown as
// "ftp://server/folders".
class CSyncRootFTPSystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() override;
};

class CSyncFTPPhysicalSystem : public CSyncRemotePhysicalSystem {
 public:
  CSyncFTPPhysicalSystem() : CSyncRemotePhysicalSystem(4, "ftp", "CSyncFTPPhysicalSystem") {}

  CFtpEngine m_Client;

 protected:
  CInternetEngine& Client() override { return m_Client; }
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override { return m_Client.Start(serverText); }
  HRESULT CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) override;
};

}  // namespace qv
