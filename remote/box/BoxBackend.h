// A folder in a user's Box (type 17, "box"): the location's device leg
// brings the access and refresh tokens of the sign-in, the legs below it the
// folders under the account's root folder. The client resolves paths to the
// service's item identifiers; a session opens with the account's upload
// limit, and a sign-in the service no longer takes fails the open with the
// storage's answer for refused credentials.
#pragma once

#include <string>

#include "net/BoxEngine.h"
#include "remote/OAuthBackend.h"

namespace qv {

// Shown as "https://box.com/folders".
class CSyncRootBoxSystemPathAttribute final : public CSyncRootOAuthPathAttribute {
 public:
  CSyncRootBoxSystemPathAttribute();
};

class CSyncBoxStoragePhysicalSystem
    : public CSyncRemoteClientSystem<CBoxEngine, CSyncRootBoxSystemPathAttribute,
                                     CSyncOAuthPhysicalSystem> {
 public:
  CSyncBoxStoragePhysicalSystem()
      : CSyncRemoteClientSystem(storages::kBox, "CSyncBoxStoragePhysicalSystem",
                                FullPathForm::WithoutLeadingSlash) {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  const std::string& ClientToken(const CID& key) override;
};

}  // namespace qv
