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

  // Why the last opening of the session was refused, for a window to word.
  SftpRefusal StartRefusal() const;

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  HRESULT StartFailure() override;
};

// The start refusal of an SFTP storage; none for another storage.
SftpRefusal StartRefusalOf(ISyncPhysicalSystem* storage);

}  // namespace qv
