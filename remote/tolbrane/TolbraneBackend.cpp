/*
 * Opens a location on the Tolbrane service, builds its root path and lets wizards create or look
 * up accounts. For a session, ConfigureClient stores the login and StartClient opens the internet
 * session; OpenSession then looks at the code the client holds to turn a notice into the returned
 * status. The account methods take their login from the settings passed in, not from an open
 * location, and share HandOutClientError for refusals.
 */
#include "remote/tolbrane/TolbraneBackend.h"

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncErrors.h"
#include "settings/localisation/LocText.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {
namespace {

constexpr const char* kTolbraneRootClass = "CSyncRootTolbraneSystemPathAttribute::CreateFullPath";

}  // namespace

// The first leg is read only to move past it, so its name never enters the path. Folders "a" and
// "b" give the server path "/a/b" and the host followed by "/a/b" as shown text; with no folders
// these are "/" and the bare host. A path with no legs at all returns 0 without a report.
int32_t CSyncRootTolbraneSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position))) {
    ReportGeneralErrorAt(kTolbraneRootClass, __LINE__);
    return 0;
  }
  if (!position) return 0;
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  if (Failed(GetNext(&position, name.Out(), members.Out())) || !members) {
    ReportGeneralErrorAt(kTolbraneRootClass, __LINE__);
    return 0;
  }
  std::string legs;
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = "https://" + std::string(hosts::HostOf(leg::kTolbrane));
  if (!legs.empty()) shown += "/" + legs;
  return SetFullPath("/" + legs, shown);
}

// The cast matters because the result is an untyped pointer: the registration interface is a
// second base with its own address inside the object, and a plain "this" would make callers use
// the wrong function table. Other interfaces are left to the base class.
void* CSyncTolbranePhysicalSystem::FindInterface(const InterfaceId& iid) {
  if (iid == IID_ISyncStorageRegistration) return static_cast<ISyncStorageRegistration*>(this);
  return CSyncRemoteClientSystem::FindInterface(iid);
}

HRESULT CSyncTolbranePhysicalSystem::ConfigureClient(const std::string&,
                                                     ISyncAttributeMap* members) {
  std::string login, password;
  if (!ReadLocationText(members, ::LoginName, login) ||
      !ReadLocationText(members, ::Password, password))
    return GeneralError("OpenSession", __LINE__);
  if (!m_Client.SetParameters(login, password)) return ClientError("OpenSession::SetParameters");
  return S_OK;
}

bool CSyncTolbranePhysicalSystem::StartClient(std::string& serverText) {
  if (!m_Client.OpenInternetSession()) return false;
  serverText = m_Client.ServiceHost();
  return true;
}

// Whether the session was open is noted before the base call, which may change it. The client's
// code becomes the result only for a fresh, successful opening, so a repeated call does not report
// the same notice again. A failed opening keeps the base class's own error.
HRESULT CSyncTolbranePhysicalSystem::OpenSession(ISyncItemCharacteristics** root,
                                                 ISyncAttribute** information) {
  const bool wasOpen = m_bSessionOpened != 0;
  const HRESULT opened = CSyncRemoteClientSystem::OpenSession(root, information);
  if (wasOpen || Failed(opened) || !m_Client.HasErrorCode()) return opened;
  return ReportSyncSystemStatus(static_cast<int32_t>(m_Client.ErrorCode()), nullptr,
                                m_Client.ErrorKey());
}

// One request removes the whole folder, so there is no walk through its contents here. The path
// must convert to a server path first; otherwise nothing is sent.
HRESULT CSyncTolbranePhysicalSystem::DeleteCollection(ISyncPathAttribute* path) {
  std::string remote;
  if (!path || Failed(CreateFullPath(path, &remote)))
    return GeneralError("DeleteFileOrFolder", __LINE__);
  if (!m_Client.RemoveDirectory(remote))
    return ReportSyncError(E_FAIL, m_Client.GetLastErrorText().c_str(), "tbx::DeleteCollection");
  return S_OK;
}

// Always returns E_FAIL, so callers can return its result directly. The caller may pass null when
// it wants no text, and if the attribute cannot be made, its pointer is left as it was.
HRESULT CSyncTolbranePhysicalSystem::HandOutClientError(ISyncAttribute** error) {
  if (error) {
    // A refusal the service gave by its code reads as the code's user text.
    std::string said = m_Client.GetLastErrorText();
    // The client's own text wins; the code's user text is looked up only when that text is empty
    // and the code has a key.
    if (said.empty() && m_Client.HasErrorCode() && m_Client.ErrorKey() != NullCID)
      said = GetLocText(m_Client.ErrorKey());
    ComPtr<ISyncAttribute> text;
    if (Succeeded(MakeStringAttribute(NullCID, said.c_str(), text))) *error = text.Detach();
  }
  return E_FAIL;
}

// Creates the account at the service, then returns a new map with the login and password for the
// caller to keep; the email address is used for the sign-up only. The service is asked before the
// map is built, so a failure while filling the map comes after the account was made.
HRESULT CSyncTolbranePhysicalSystem::RegistryStorage(ISyncAttributeMap* settings,
                                                     ISyncAttributeMap** account,
                                                     ISyncAttribute** error) {
  std::string login, password, email;
  if (!settings || !account || !ReadLocationText(settings, ::LoginName, login) ||
      !ReadLocationText(settings, ::Password, password) ||
      !ReadLocationText(settings, ::EmailAddress, email))
    return GeneralError("RegistryStorage", __LINE__);
  // Only a refusal from the service fills in the error attribute; unreadable settings and map
  // failures return a general error without it.
  if (!m_Client.CreateAccount(login, password, email)) return HandOutClientError(error);
  ISyncAttributeMap* made = nullptr;
  if (Failed(CreateAttributeMap(&made))) return GeneralError("RegistryStorage", __LINE__);
  ComPtr<ISyncAttributeMap> map(made);
  ComPtr<ISyncAttribute> loginValue, passwordValue;
  if (Failed(MakeStringAttribute(::LoginName, login.c_str(), loginValue)) ||
      Failed(map->SetElement(::LoginName, loginValue.Get())) ||
      Failed(MakeStringAttribute(::Password, password.c_str(), passwordValue)) ||
      Failed(map->SetElement(::Password, passwordValue.Get())))
    return GeneralError("RegistryStorage", __LINE__);
  *account = map.Detach();
  // The caller's pointer is written only once both values are in the map, so a half-filled map is
  // never handed out, and the caller then owns the reference.
  return S_OK;
}

HRESULT CSyncTolbranePhysicalSystem::UnRegistryStorage(ISyncAttributeMap* settings) {
  std::string login, password;
  if (!settings || !ReadLocationText(settings, ::LoginName, login) ||
      !ReadLocationText(settings, ::Password, password))
    return GeneralError("UnRegistryStorage", __LINE__);
  return S_OK;
}

// S_OK means the login exists. Otherwise the result is E_FAIL with the client's error text, so
// callers need that text to learn more. No password is needed for this question.
HRESULT CSyncTolbranePhysicalSystem::IsRegistryStorage(ISyncAttributeMap* settings,
                                                       ISyncAttribute** error) {
  std::string login;
  if (!settings || !ReadLocationText(settings, ::LoginName, login))
    return GeneralError("IsRegistryStorage", __LINE__);
  return m_Client.IsUserExist(login) ? S_OK : HandOutClientError(error);
}

QV_REGISTER_BACKEND(8, CSyncTolbranePhysicalSystem);

}  // namespace qv
