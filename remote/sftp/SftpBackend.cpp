#include "remote/sftp/SftpBackend.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"

namespace qv {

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
  if (const HRESULT checked = CheckPort(port); Failed(checked)) return checked;
  m_Client.m_pSftp.reset();
  m_Client.m_pSftp = std::make_unique<SftpProtocol>(server, port, login, password, key);
  return S_OK;
}

bool CSyncSFTPPhysicalSystem::StartClient(std::string& serverText) {
  const bool connected = m_Client.m_pSftp->GetSftpSession() != nullptr;
  serverText = m_Client.m_pSftp->m_StrServerInfo;
  return connected;
}

HRESULT CSyncSFTPPhysicalSystem::StartFailure() {
  // The session's error text ends its own line; what the server told of
  // itself before the refusal (empty when the handshake did not complete)
  // follows on the next.
  const std::string description = m_Client.GetSessionError() + m_Client.m_pSftp->m_StrServerInfo;
  return ReportSyncError(E_FAIL, description.c_str(), Label("OpenSession::Start").c_str());
}

SftpRefusal CSyncSFTPPhysicalSystem::StartRefusal() const {
  return m_Client.m_pSftp ? m_Client.m_pSftp->LastRefusal() : SftpRefusal{};
}

SftpRefusal StartRefusalOf(ISyncPhysicalSystem* storage) {
  const auto* sftp = dynamic_cast<const CSyncSFTPPhysicalSystem*>(storage);
  return sftp ? sftp->StartRefusal() : SftpRefusal{};
}

QV_REGISTER_BACKEND(5, CSyncSFTPPhysicalSystem);

}  // namespace qv
