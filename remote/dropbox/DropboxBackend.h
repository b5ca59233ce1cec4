// A folder in a user's Dropbox (type 14, "drb"): the location's device leg
// brings the access token of the sign-in, the legs below it the folders
// under the Dropbox's root. Items go by their path.
#pragma once

#include <string>

#include "net/DropboxEngine.h"
#include "remote/OAuthBackend.h"

namespace qv {

// Shown as "https://api.dropbox.com/folders".
class CSyncRootDropboxSystemPathAttribute final : public CSyncRootOAuthPathAttribute {
 public:
  CSyncRootDropboxSystemPathAttribute();
};

class CSyncDropboxPhysicalSystem
    : public CSyncRemoteClientSystem<CDropboxEngine, CSyncRootDropboxSystemPathAttribute,
                                     CSyncOAuthPhysicalSystem> {
 public:
  CSyncDropboxPhysicalSystem()
      : CSyncRemoteClientSystem(storages::kDropbox, "CSyncDropboxPhysicalSystem",
                                FullPathForm::WithoutLeadingSlash) {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  const std::string& ClientToken(const CID& key) override;
};

}  // namespace qv
