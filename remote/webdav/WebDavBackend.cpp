/*
 * Registers a WebDAV storage backend as type 6 and supplies what differs for it from other
 * servers. One method picks the scheme shown in a location's path, the other turns the location's
 * connection members into the server settings the client needs before a session starts.
 */
#include "remote/webdav/WebDavBackend.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"

namespace qv {

bool CSyncRootWebDavSystemPathAttribute::ShownScheme(ISyncAttributeMap* members,
                                                     std::string& scheme) {
  uint64_t secure = 0;
  if (!members || !ReadLocationNumber(members, ::SecurityMode, 0, secure)) return false;
  scheme = secure ? "https" : "http";
  return true;
}

HRESULT CSyncWebDAVPhysicalSystem::ConfigureClient(const std::string& server,
                                                   ISyncAttributeMap* members) {
  uint64_t secure = 1;
  uint64_t port = 0;
  std::string login, password;
  // A member that cannot be read ends the setup before the client is touched, as does a port above
  // 65535, so the later cast to int cannot overflow.
  if (!ReadLocationNumber(members, ::SecurityMode, 1, secure) ||
      !ReadLocationNumber(members, ::PortNumber, 0, port) ||
      !ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password) || port > 65535)
    return GeneralError("OpenSession", __LINE__);
  // Port 0 means the scheme's usual one: 443 when secure, 80 when not, while 8080 is kept as
  // given.
  const int defaultPort = secure ? 443 : 80;
  m_Client.SetServer(
      {secure != 0, server, port ? static_cast<int>(port) : defaultPort, login, password},
      m_StrBase);
  return S_OK;
}

QV_REGISTER_BACKEND(6, CSyncWebDAVPhysicalSystem);

}  // namespace qv
