/*
 * Connects the common remote backend to the FTP client. The root path attribute turns the
 * location's legs into a path text for the server and a shown text. ConfigureClient reads the
 * connection settings from the members of the server leg and hands them to the client, which
 * StartClient then starts, so it has to run first.
 */
#include "storage/remote/ftp/FtpBackend.h"

#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/values/AttributeHelpers.h"
#include "storage/values/PathHelpers.h"
#include "storage/values/SyncErrors.h"

namespace qv {
namespace {

constexpr const char* kRootClass = "CSyncRootFTPSystemPathAttribute::CreateFullPath";

}  // namespace

int32_t CSyncRootFTPSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position))) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  // A location without legs fails without a report, unlike a list that cannot be read.
  if (!position) return 0;
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  std::string server;
  if (Failed(GetNext(&position, name.Out(), members.Out())) ||
      Failed(GetStringAttributeText(name.Get(), server))) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  std::string legs;
  // GetNext has moved the position past the server, so only folder names are joined.
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = "ftp://" + server;
  if (!legs.empty()) shown += "/" + legs;
  return SetFullPath("/" + legs, shown);
}

HRESULT CSyncFTPPhysicalSystem::CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) {
  root = ComPtr<ISyncRootPathAttribute>(NewComObject<CSyncRootFTPSystemPathAttribute>());
  return root ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSyncFTPPhysicalSystem::ConfigureClient(const std::string& server,
                                                ISyncAttributeMap* members) {
  std::string login, password;
  uint64_t port = 21, passive = 1, utf8 = 1;
  if (!ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password) ||
      !ReadLocationNumber(members, ::PortNumber, 21, port) ||
      !ReadLocationNumber(members, ::PassiveMode, 1, passive) ||
      !ReadLocationNumber(members, ::UTF8Mode, 1, utf8))
    return GeneralError("OpenSession", __LINE__);
  // A port no connection can have is refused, never cut to 16 bits.
  if (port == 0 || port > 65535) {
    m_Client.SetErrorText("The port number " + std::to_string(port) + " is outside 1 to 65535");
    return ClientError("OpenSession::SetParameters");
  }
  // Settings are stored only after all were read and the port was checked, so a refused location
  // leaves the client's former ones in place.
  m_Client.m_strServer = server;
  m_Client.m_strUserName = login;
  m_Client.m_strPassword = password;
  m_Client.m_nPort = static_cast<int32_t>(port);
  m_Client.m_bPassive = passive ? 1 : 0;
  m_Client.m_bUtf8Mode = utf8 ? 1 : 0;
  return S_OK;
}

// The 4 is also the type number the constructor gives its base; the two have to change together.
QV_REGISTER_BACKEND(4, CSyncFTPPhysicalSystem);

}  // namespace qv
