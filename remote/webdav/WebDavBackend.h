// A folder on a WebDAV server (type 6, "dav"): the location's first leg is
// the server with its connection settings, the legs below it the folders
// under the server's root.
#pragma once

#include <string>

#include "net/WebDavEngine.h"
#include "remote/RemoteBackend.h"

namespace qv {

// Shown as "http(s)://server/folders" as the security mode says.
class CSyncRootWebDavSystemPathAttribute final : public CSyncRootServerPathAttribute {
 public:
  CSyncRootWebDavSystemPathAttribute()
      : CSyncRootServerPathAttribute("CSyncRootWebDavSystemPathAttribute::CreateFullPath", "http") {}

 protected:
  bool ShownScheme(ISyncAttributeMap* members, std::string& scheme) override;
};

class CSyncWebDAVPhysicalSystem
    : public CSyncRemoteClientSystem<CWebDavEngine, CSyncRootWebDavSystemPathAttribute> {
 public:
  CSyncWebDAVPhysicalSystem()
      : CSyncRemoteClientSystem(storages::kWebDAV, "CSyncWebDAVPhysicalSystem") {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override { return m_Client.Start(serverText); }
};

}  // namespace qv
