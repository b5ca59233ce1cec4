/*
 * Connects the common remote backend to the WebDAV client. The root path attribute builds the path
 * text from the folder legs and a shown address whose scheme follows the security mode.
 * ConfigureClient hands the client the server, the base path, the login and the port, choosing the
 * port by the security mode when the location gives 0.
 */
#include "storage/remote/webdav/WebDavBackend.h"

#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/values/AttributeHelpers.h"
#include "storage/values/PathHelpers.h"
#include "storage/values/SyncErrors.h"

namespace qv {
namespace {

constexpr const char* kRootClass = "CSyncRootWebDavSystemPathAttribute::CreateFullPath";

}  // namespace

int32_t CSyncRootWebDavSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position))) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  if (!position) return 0;
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  std::string server;
  // The members are required here, because the security mode that picks the scheme is read from
  // them.
  if (Failed(GetNext(&position, name.Out(), members.Out())) || !members ||
      Failed(GetStringAttributeText(name.Get(), server))) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  uint64_t secure = 0;
  if (!ReadLocationNumber(members.Get(), ::SecurityMode, 0, secure)) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  std::string legs;
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = std::string(secure ? "https" : "http") + "://" + server;
  if (!legs.empty()) shown += "/" + legs;
  // The scheme stands only in the shown text. Folder "docs" gives the path "/docs" under either
  // scheme.
  return SetFullPath("/" + legs, shown);
}

HRESULT CSyncWebDAVPhysicalSystem::CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) {
  root = ComPtr<ISyncRootPathAttribute>(NewComObject<CSyncRootWebDavSystemPathAttribute>());
  return root ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSyncWebDAVPhysicalSystem::ConfigureClient(const std::string& server,
                                                   ISyncAttributeMap* members) {
  uint64_t secure = 1;
  uint64_t port = 0;
  std::string login, password;
  // The port is tested last, once it has been read. A port above 65535 ends in the general error,
  // while 0 passes because it is replaced below.
  if (!ReadLocationNumber(members, ::SecurityMode, 1, secure) ||
      !ReadLocationNumber(members, ::PortNumber, 0, port) ||
      !ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password) || port > 65535)
    return GeneralError("OpenSession", __LINE__);
  m_Client.m_strServer = server;
  // The base path is taken over as it is now, so it must be set before this call.
  m_Client.m_strRootPath = m_StrBase;
  m_Client.m_strUserName = login;
  m_Client.m_strPassword = password;
  m_Client.m_nSecurityMode = secure ? 1 : 0;
  // Port 0 becomes 443 with security and 80 without; any other port, such as 8080, is kept in both
  // modes.
  m_Client.m_nPort = port ? static_cast<int32_t>(port) : (secure ? 443 : 80);
  return S_OK;
}

// The 6 is the type number under which the backend is registered.
QV_REGISTER_BACKEND(6, CSyncWebDAVPhysicalSystem);

}  // namespace qv
