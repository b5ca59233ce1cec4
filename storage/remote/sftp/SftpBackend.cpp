/*
 * Connects the common remote backend to the SFTP client. The root path attribute builds the path
 * text and the shown text from the location's legs. ConfigureClient makes a new protocol object
 * from the settings of the server leg, and StartClient asks that object for its session.
 * StartClient uses the object without a test, so ConfigureClient must have succeeded before.
 */
#include "storage/remote/sftp/SftpBackend.h"

#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/values/AttributeHelpers.h"
#include "storage/values/PathHelpers.h"
#include "storage/values/SyncErrors.h"

namespace qv {
namespace {

constexpr const char* kRootClass = "CSyncRootSFTPSystemPathAttribute::CreateFullPath";

}  // namespace

int32_t CSyncRootSFTPSystemPathAttribute::CreateFullPath() {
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
  if (Failed(GetNext(&position, name.Out(), members.Out())) ||
      Failed(GetStringAttributeText(name.Get(), server))) {
    ReportGeneralErrorAt(kRootClass, __LINE__);
    return 0;
  }
  std::string legs;
  // The position already stands behind the server leg, so the server name does not get into the
  // path.
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = "sftp://" + server;
  if (!legs.empty()) shown += "/" + legs;
  // The path text starts with "/" even without folders. The constructor picks the form without the
  // leading slash for the backend, whose folders lie below the login folder.
  return SetFullPath("/" + legs, shown);
}

HRESULT CSyncSFTPPhysicalSystem::CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) {
  root = ComPtr<ISyncRootPathAttribute>(NewComObject<CSyncRootSFTPSystemPathAttribute>());
  return root ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSyncSFTPPhysicalSystem::ConfigureClient(const std::string& server,
                                                 ISyncAttributeMap* members) {
  std::string login, password, key;
  uint64_t port = 22;
  // A key-only location holds no password, a password one no key path.
  if (!ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password) ||
      !ReadLocationNumber(members, ::PortNumber, 22, port) ||
      !ReadLocationText(members, ::PrivateKeyPath, key))
    return GeneralError("OpenSession", __LINE__);
  // Port 0 is refused as well: it does not stand for the default here.
  if (port == 0 || port > 65535) {
    m_Client.SetErrorText("The port number " + std::to_string(port) + " is outside 1 to 65535");
    return ClientError("OpenSession::SetParameters");
  }
  // The old protocol object is destroyed before the new one is built; the assignment alone would
  // build the new one first and have both alive for a moment.
  m_Client.m_pSftp.reset();
  m_Client.m_pSftp = std::make_unique<SftpProtocol>(server, port, login, password, key);
  return S_OK;
}

bool CSyncSFTPPhysicalSystem::StartClient(std::string& serverText) {
  const bool connected = m_Client.m_pSftp->GetSftpSession() != nullptr;
  // Read after GetSftpSession, so that whatever the attempt stored there is included. It is handed
  // out on failure too.
  serverText = m_Client.m_pSftp->m_StrServerInfo;
  if (!connected) {
    // One line: only an error text's last line is shown.
    std::string why = m_Client.GetSessionError();
    while (why.ends_with('\n') || why.ends_with('\r')) why.pop_back();
    // The line ends of the error are cut so that the server's text can follow on the same line:
    // "Login failed" with a line end and the server text "Server X" give "Login failed Server X".
    m_Client.SetErrorText(serverText.empty() ? why : why + " " + serverText);
  }
  return connected;
}

// The 5 has to agree with the type number in the constructor.
QV_REGISTER_BACKEND(5, CSyncSFTPPhysicalSystem);

}  // namespace qv
