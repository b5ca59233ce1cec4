/*
 * Opens a Box account as a storage location with the tokens of a sign-in. ConfigureClient does the
 * connecting itself: it hands the tokens to the client, starts it and asks for the user's data.
 * StartClient, which comes after it, therefore only names the host. ClientToken gives back the
 * tokens the client holds at that moment, which can differ from those read at the start once they
 * have been renewed.
 */
#include "remote/box/BoxBackend.h"

#include "net/CloudServices.h"
#include "storage/StorageResults.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {
namespace {

// The service's web domain, without a host's prefix.
constexpr std::string_view BoxDomain() {
  for (const hosts::Service& service : hosts::kRecognisedServices)
    if (service.legKind == leg::kBoxStorage) return service.domain;
  return {};
}

}  // namespace

// data() passes on no length, so this relies on the table's domain being a null-terminated text.
CSyncRootBoxSystemPathAttribute::CSyncRootBoxSystemPathAttribute()
    : CSyncRootOAuthPathAttribute("CSyncRootBoxSystemPathAttribute::CreateFullPath",
                                  BoxDomain().data()) {}

HRESULT CSyncBoxStoragePhysicalSystem::ConfigureClient(const std::string&,
                                                       ISyncAttributeMap* members) {
  if (!ReadTokens(members, {::AccessToken, ::RefreshToken})) return E_FAIL;
  const std::optional<CloudService> service = FindCloudService("box");
  if (!service) return GeneralError("OpenSession", __LINE__);
  m_Client.SetAccount(*service, HeldToken(::AccessToken), HeldToken(::RefreshToken));
  // The account's upload limit comes first; a token refused there is renewed,
  // and a renewal the service refuses ends the open without a session.
  if (m_Client.OpenInternetSession() && m_Client.Start(m_Client.ApiHost()) &&
      m_Client.GetUserInfo())
    return S_OK;
  // The refusal flag and the error are read while the client's session is still open; closing
  // comes last on this path.
  const bool refused = m_Client.RenewalRefused();
  const HRESULT failed = refused ? kSyncAuthenticationFailed : ClientError("OpenSession::Start");
  m_Client.CloseInternetSession();
  return failed;
}

bool CSyncBoxStoragePhysicalSystem::StartClient(std::string& serverText) {
  serverText = m_Client.ApiHost();
  return true;
}

// Any key other than RefreshToken gets the access token.
const std::string& CSyncBoxStoragePhysicalSystem::ClientToken(const CID& key) {
  return key == ::RefreshToken ? m_Client.RefreshToken() : m_Client.AccessToken();
}

QV_REGISTER_BACKEND(17, CSyncBoxStoragePhysicalSystem);

}  // namespace qv
