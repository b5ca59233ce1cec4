// The shared body of the backends of services signed in to with OAuth: the
// location's tokens read at every open and handed to the client, and the
// tokens the client renewed meanwhile published in the backend's attribute
// map, so that the tree document saves them into the profile. An open that
// published a changed token answers kSyncTokensRefreshed. The services
// ignore letter case in names, as case-folding drives do, unless one says
// otherwise.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "remote/RemoteBackend.h"

namespace qv {

// The root of a location on a service of one host: "https://host/folders";
// the device leg must bring its members (the tokens).
class CSyncRootOAuthPathAttribute : public CSyncRootServerPathAttribute {
 protected:
  CSyncRootOAuthPathAttribute(const char* className, const char* host)
      : CSyncRootServerPathAttribute(className, "https", host) {}
  bool ShownScheme(ISyncAttributeMap* members, std::string& scheme) override;
};

class CSyncOAuthPhysicalSystem : public CSyncRemotePhysicalSystem {
 public:
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  // Tokens renewed up to the end (the temporary folder's delete and the
  // unlock included) are published after it.
  HRESULT CloseSession(int32_t commit) override;

 protected:
  using CSyncRemotePhysicalSystem::CSyncRemotePhysicalSystem;

  const char* GetItemLabel() const override { return "getitem"; }
  // False for a service whose names are case-sensitive.
  virtual bool IgnoresCase() const { return true; }

  // The location's tokens of the keys as the backend's copies; false, with
  // a general error reported, when one is absent or empty.
  bool ReadTokens(ISyncAttributeMap* members, std::initializer_list<CID> keys);
  const std::string& HeldToken(const CID& key) const;
  // The client's token of the key now.
  virtual const std::string& ClientToken(const CID& key) = 0;
  // Publishes each client token that differs from its copy; true when one did.
  bool WriteBackTokens();

 private:
  std::vector<std::pair<CID, std::string>> m_Tokens;
};

}  // namespace qv
