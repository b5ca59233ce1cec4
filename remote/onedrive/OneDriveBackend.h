// A folder in a user's OneDrive (type 13, "onedrive"): the location's device
// leg brings the access and refresh tokens of the sign-in, the legs below it
// the folders under the drive's root. Items go by their path; the client
// renews the tokens when the service refuses them, and the backend hands the
// renewed ones back to the location.
#pragma once

#include <string>

#include "net/OneDriveEngine.h"
#include "remote/OAuthBackend.h"

namespace qv {

// Shown as "https://api.onedrive.com/folders".
class CSyncRootSkyDriveSystemPathAttribute final : public CSyncRootOAuthPathAttribute {
 public:
  CSyncRootSkyDriveSystemPathAttribute();
};

class CSyncSkyDrivePhysicalSystem
    : public CSyncRemoteClientSystem<COneDriveEngine, CSyncRootSkyDriveSystemPathAttribute,
                                     CSyncOAuthPhysicalSystem> {
 public:
  CSyncSkyDrivePhysicalSystem()
      : CSyncRemoteClientSystem(storages::kOneDrive, "CSyncSkyDrivePhysicalSystem",
                                FullPathForm::WithoutLeadingSlash) {}

  // Moves and renames are one request of the client's own.
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override;

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  const std::string& ClientToken(const CID& key) override;
};

}  // namespace qv
