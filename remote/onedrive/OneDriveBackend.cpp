/*
 * Connects a OneDrive location to its client and adds a direct move. ConfigureClient stores the
 * service entry and both tokens, which StartClient relies on when it opens the internet session
 * and reconnects to the service host. ClientToken reads the tokens back from the client, not from
 * the location, so renewed ones are seen.
 */
#include "remote/onedrive/OneDriveBackend.h"

#include "net/CloudServices.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {

CSyncRootSkyDriveSystemPathAttribute::CSyncRootSkyDriveSystemPathAttribute()
    : CSyncRootOAuthPathAttribute("CSyncRootSkyDriveSystemPathAttribute::CreateFullPath",
                                  hosts::HostOf(leg::kSkyDrive).data()) {}

HRESULT CSyncSkyDrivePhysicalSystem::ConfigureClient(const std::string&,
                                                     ISyncAttributeMap* members) {
  if (!ReadTokens(members, {::AccessToken, ::RefreshToken})) return E_FAIL;
  const std::optional<CloudService> service = FindCloudService("onedrive");
  if (!service) return GeneralError("OpenSession", __LINE__);
  m_Client.SetAccount(*service, HeldToken(::AccessToken), HeldToken(::RefreshToken));
  return S_OK;
}

// The host is set first and so is available to the caller on failure as well.
bool CSyncSkyDrivePhysicalSystem::StartClient(std::string& serverText) {
  serverText = m_Client.ApiHost();
  return m_Client.OpenInternetSession() && m_Client.Reconnect(m_Client.ApiHost());
}

const std::string& CSyncSkyDrivePhysicalSystem::ClientToken(const CID& key) {
  return key == ::RefreshToken ? m_Client.RefreshToken() : m_Client.AccessToken();
}

// Both paths are turned into server paths before the request goes out, so a null or unusable path
// fails with nothing moved.
HRESULT CSyncSkyDrivePhysicalSystem::MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  std::string source, target;
  if (!from || !to || Failed(CreateFullPath(from, &source)) || Failed(CreateFullPath(to, &target)))
    return GeneralError("MoveItem", __LINE__);
  if (!m_Client.MoveItem(source, target)) return ClientError("moveitem");
  return S_OK;
}

QV_REGISTER_BACKEND(13, CSyncSkyDrivePhysicalSystem);

}  // namespace qv
