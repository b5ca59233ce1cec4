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
  m_Client.m_strGraphHost = service->Host("api");
  m_Client.m_strSignInHost = service->Host("token");
  m_Client.m_strClientId = service->clientId;
  m_Client.m_strClientSecret = service->clientSecret;
  m_Client.m_strAccessToken = HeldToken(::AccessToken);
  m_Client.m_strRefreshToken = HeldToken(::RefreshToken);
  return S_OK;
}

bool CSyncSkyDrivePhysicalSystem::StartClient(std::string& serverText) {
  serverText = m_Client.m_strGraphHost;
  return m_Client.OpenInternetSession() && m_Client.Reconnect(m_Client.m_strGraphHost);
}

const std::string& CSyncSkyDrivePhysicalSystem::ClientToken(const CID& key) {
  return key == ::RefreshToken ? m_Client.m_strRefreshToken : m_Client.m_strAccessToken;
}

HRESULT CSyncSkyDrivePhysicalSystem::MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  std::string source, target;
  if (!from || !to || Failed(CreateFullPath(from, &source)) || Failed(CreateFullPath(to, &target)))
    return GeneralError("MoveItem", __LINE__);
  if (!m_Client.MoveItem(source, target)) return ClientError("moveitem");
  return S_OK;
}

QV_REGISTER_BACKEND(storages::kOneDrive, CSyncSkyDrivePhysicalSystem);

}  // namespace qv
