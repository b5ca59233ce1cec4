/*
 * Reads an FTP location's login, port and mode settings and hands them to the client, which needs
 * them before StartClient runs.
 */
#include "remote/ftp/FtpBackend.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"

namespace qv {

HRESULT CSyncFTPPhysicalSystem::ConfigureClient(const std::string& server,
                                                ISyncAttributeMap* members) {
  std::string login, password;
  // These starting values repeat the defaults passed to the reads below, so change both together.
  uint64_t port = 21, passive = 1, utf8 = 1;
  if (!ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password) ||
      !ReadLocationNumber(members, ::PortNumber, 21, port) ||
      !ReadLocationNumber(members, ::PassiveMode, 1, passive) ||
      !ReadLocationNumber(members, ::UTF8Mode, 1, utf8))
    return GeneralError("OpenSession", __LINE__);
  // The port is checked at its full 64 bits because the cast below would cut it down: 4294967317
  // would turn into 21.
  if (const HRESULT checked = CheckPort(port); Failed(checked)) return checked;
  m_Client.SetServer(server, static_cast<int32_t>(port), login, password, passive != 0, utf8 != 0);
  return S_OK;
}

QV_REGISTER_BACKEND(4, CSyncFTPPhysicalSystem);

}  // namespace qv
