/*
 * Connects a Google Drive location to its client. Unlike a plain configuration step,
 * ConfigureClient goes online: it stores the tokens and conversion choices, opens the internet
 * session, starts the client and renews the access token. StartClient then has only the host left
 * to report, and ClientToken gives out the tokens the client holds at that moment.
 */
#include "remote/googledrive/GoogleDriveBackend.h"

#include "net/CloudServices.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {

CSyncRootGoogleDocsSystemPathAttribute::CSyncRootGoogleDocsSystemPathAttribute()
    : CSyncRootOAuthPathAttribute("CSyncRootGoogleDocsSystemPathAttribute::CreateFullPath",
                                  hosts::HostOf(leg::kGoogleDocs).data()) {}

HRESULT CSyncGoogleDocsPhysicalSystem::ConfigureClient(const std::string&,
                                                       ISyncAttributeMap* members) {
  if (!ReadTokens(members, {::AccessToken, ::RefreshToken})) return E_FAIL;
  uint64_t convert = 0, doc = 0, sheet = 0, presentation = 0;
  if (!ReadLocationNumber(members, ::ConvertToGDocsFormat, 0, convert) ||
      !ReadLocationNumber(members, ::DocConvertFormat, 0, doc) ||
      !ReadLocationNumber(members, ::SpreadSheetConvertFormat, 0, sheet) ||
      !ReadLocationNumber(members, ::PresentationConvertFormat, 0, presentation))
    return GeneralError("OpenSession", __LINE__);
  const std::optional<CloudService> service = FindCloudService("gdrive");
  if (!service) return GeneralError("OpenSession", __LINE__);
  // A nonzero convert setting counts as on; the three format numbers are narrowed to 32 bits and
  // passed on unchecked.
  m_Client.SetParameters(*service, HeldToken(::AccessToken), HeldToken(::RefreshToken),
                         convert != 0, static_cast<uint32_t>(doc), static_cast<uint32_t>(sheet),
                         static_cast<uint32_t>(presentation));
  // Every open starts with a fresh access token.
  if (m_Client.OpenInternetSession() && m_Client.Start(m_Client.ApiHost()) &&
      m_Client.RefreshOAuthAccessToken())
    return S_OK;
  // The error is taken from the client before the session is closed, so it describes the failed
  // start. The close runs whichever of the three steps failed.
  const HRESULT failed = ClientError("OpenSession::Start");
  m_Client.CloseInternetSession();
  return failed;
}

bool CSyncGoogleDocsPhysicalSystem::StartClient(std::string& serverText) {
  serverText = m_Client.ApiHost();
  return true;
}

// The refresh token goes out only under its own key; another key gets the access token.
const std::string& CSyncGoogleDocsPhysicalSystem::ClientToken(const CID& key) {
  return key == ::RefreshToken ? m_Client.RefreshToken() : m_Client.AccessToken();
}

QV_REGISTER_BACKEND(11, CSyncGoogleDocsPhysicalSystem);

}  // namespace qv
