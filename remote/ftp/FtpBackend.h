// A folder on an FTP server (type 4, "ftp"): the location's first leg is the
// server with its connection settings, the legs below it the folders under
// the server's root.
#pragma once

#include <string>

#include "net/ftp/FtpEngine.h"
#include "remote/RemoteBackend.h"

namespace qv {

// Shown as "ftp://server/folders".
class CSyncRootFTPSystemPathAttribute final : public CSyncRootServerPathAttribute {
 public:
  CSyncRootFTPSystemPathAttribute()
      : CSyncRootServerPathAttribute("CSyncRootFTPSystemPathAttribute::CreateFullPath", "ftp") {}
};

class CSyncFTPPhysicalSystem
    : public CSyncRemoteClientSystem<CFtpEngine, CSyncRootFTPSystemPathAttribute> {
 public:
  CSyncFTPPhysicalSystem() : CSyncRemoteClientSystem(4, "ftp", "CSyncFTPPhysicalSystem") {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override { return m_Client.Start(serverText); }
};

}  // namespace qv
