// A folder in a user's Google Drive (type 11, "gdrive"): the location's
// device leg brings the tokens of the sign-in and the export and convert
// choices, the legs below it the folders under the top of the drive. Every
// open refreshes the access token; titles are case-sensitive, so the
// session does not say names ignore case.
#pragma once

#include <string>

#include "net/GoogleDriveEngine.h"
#include "remote/OAuthBackend.h"

namespace qv {

// Shown as "https://www.googleapis.com/folders".
class CSyncRootGoogleDocsSystemPathAttribute final : public CSyncRootOAuthPathAttribute {
 public:
  CSyncRootGoogleDocsSystemPathAttribute();
};

class CSyncGoogleDocsPhysicalSystem
    : public CSyncRemoteClientSystem<CGoogleDriveEngine, CSyncRootGoogleDocsSystemPathAttribute,
                                     CSyncOAuthPhysicalSystem> {
 public:
  CSyncGoogleDocsPhysicalSystem()
      : CSyncRemoteClientSystem(storages::kGoogleDrive, "CSyncGoogleDocsPhysicalSystem",
                                FullPathForm::WithoutLeadingSlash) {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  const std::string& ClientToken(const CID& key) override;
  bool IgnoresCase() const override { return false; }
};

}  // namespace qv
