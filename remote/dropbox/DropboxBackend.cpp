/*
 * Connects a Dropbox location to its client. ConfigureClient takes the access token from the
 * location's members and stores it in the client together with the service entry, so it has to run
 * before StartClient, which opens the internet session and starts the client on that account.
 */
#include "remote/dropbox/DropboxBackend.h"

#include "net/CloudServices.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {

CSyncRootDropboxSystemPathAttribute::CSyncRootDropboxSystemPathAttribute()
    : CSyncRootOAuthPathAttribute("CSyncRootDropboxSystemPathAttribute::CreateFullPath",
                                  hosts::HostOf(leg::kDropbox).data()) {}

HRESULT CSyncDropboxPhysicalSystem::ConfigureClient(const std::string&,
                                                    ISyncAttributeMap* members) {
  if (!ReadTokens(members, {::AccessToken})) return E_FAIL;
  const std::optional<CloudService> service = FindCloudService("dropbox");
  if (!service) return GeneralError("OpenSession", __LINE__);
  m_Client.SetAccount(*service, HeldToken(::AccessToken));
  return S_OK;
}

// The host is handed out before anything is opened, so the caller has it even when the start
// fails.
bool CSyncDropboxPhysicalSystem::StartClient(std::string& serverText) {
  serverText = m_Client.ApiHost();
  if (!m_Client.OpenInternetSession()) {
    m_Client.SetErrorText("drb::Start::InternetEngine");
    return false;
  }
  return m_Client.Start(false);
}

// This location holds a single token, so the key makes no difference.
const std::string& CSyncDropboxPhysicalSystem::ClientToken(const CID&) {
  return m_Client.AccessToken();
}

QV_REGISTER_BACKEND(14, CSyncDropboxPhysicalSystem);

}  // namespace qv
