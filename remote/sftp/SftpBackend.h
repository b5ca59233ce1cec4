// A folder on an SFTP server (type 5, "sftp"): the location's first leg is
// the server with its login settings, the legs below it the folders under
// the login folder.
#pragma once

#include <string>

#include "net/SftpEngine.h"
#include "remote/RemoteBackend.h"

namespace qv {

// Shown as "sftp://server/folders".
class CSyncRootSFTPSystemPathAttribute final : public CSyncRootServerPathAttribute {
 public:
  CSyncRootSFTPSystemPathAttribute()
      : CSyncRootServerPathAttribute("CSyncRootSFTPSystemPathAttribute::CreateFullPath", "sftp") {}
};

class CSyncSFTPPhysicalSystem
    : public CSyncRemoteClientSystem<CSftpEngine, CSyncRootSFTPSystemPathAttribute> {
 public:
  CSyncSFTPPhysicalSystem()
      : CSyncRemoteClientSystem(5, "sftp", "CSyncSFTPPhysicalSystem",
                                FullPathForm::WithoutLeadingSlash) {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  HRESULT StartFailure() override;
};

}  // namespace qv
