/*
 * Opens a container of Azure Blob storage as a location and builds the text its root is shown
 * with. The root attribute turns the first leg's members and the folder legs into a path text and
 * a shown address, while the physical system reads the same members to set up its client. Both
 * take the domain from AzureBlobDomain. ConfigureClient has to run before StartClient, which needs
 * the container name it stored.
 */
#include "remote/azure/AzureBackend.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncErrors.h"
#include "net/CloudServices.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {
namespace {

constexpr const char* kAzureRootClass = "CSyncRootAzureSystemPathAttribute::CreateFullPath";

}  // namespace

// An absent service entry and an entry without a blob host both give an empty domain, so either
// one falls back to the built-in suffix.
std::string AzureBlobDomain() {
  const auto service = FindCloudService("azure");
  const std::string domain = service ? service->Host("blob") : std::string();
  return domain.empty() ? std::string(hosts::kAzureBlobSuffix) : domain;
}

int32_t CSyncRootAzureSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position)) || !position) {
    ReportGeneralErrorAt(kAzureRootClass, __LINE__);
    return 0;
  }
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  std::string account, container;
  uint64_t secure = 0;
  if (Failed(GetNext(&position, name.Out(), members.Out())) || !members ||
      !ReadLocationNumber(members.Get(), ::SecurityMode, 0, secure) ||
      !ReadLocationText(members.Get(), ::Account, account) ||
      !ReadLocationText(members.Get(), ::Container, container)) {
    ReportGeneralErrorAt(kAzureRootClass, __LINE__);
    return 0;
  }
  // The position now stands after the first leg, so the join takes only the folder legs. For legs
  // a and b it gives "a/b", the path text becomes "/a/b", and the container appears only in the
  // shown text.
  std::string legs;
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = std::string(secure ? "https" : "http") + "://";
  if (!account.empty()) shown += account + ".";
  shown += AzureBlobDomain();
  if (!container.empty()) shown += "/" + container;
  if (!legs.empty()) shown += "/" + legs;
  return SetFullPath("/" + legs, shown);
}

HRESULT CSyncAzurePhysicalSystem::ConfigureClient(const std::string&, ISyncAttributeMap* members) {
  // Presence is checked apart from the reading, because the readers accept an absent key and
  // answer with an empty text or the fallback.
  for (const CID* key : {&::Account, &::SharedKey, &::Container, &::SecurityMode})
    if (!HasLocationMember(members, *key)) return GeneralError("OpenSession", __LINE__);
  std::string account, key, container;
  uint64_t secure = 0;
  if (!ReadLocationText(members, ::Account, account) ||
      !ReadLocationText(members, ::SharedKey, key) ||
      !ReadLocationText(members, ::Container, container) ||
      !ReadLocationNumber(members, ::SecurityMode, 0, secure))
    return GeneralError("OpenSession", __LINE__);
  if (!m_Client.SetParameters(AzureBlobDomain(), container, account, key, secure ? 1 : 0))
    return ClientError("OpenSession::SetParameters");
  m_strContainerAsEntered = container;
  return S_OK;
}

bool CSyncAzurePhysicalSystem::StartClient(std::string& serverText) {
  if (!m_Client.Start()) return false;
  // A missing container is made at every session start.
  if (!m_Client.CreateContainer(m_strContainerAsEntered)) return false;
  // Set only once the container step has succeeded, so a failed start leaves the caller's text
  // untouched.
  serverText = m_Client.Host();
  return true;
}

QV_REGISTER_BACKEND(12, CSyncAzurePhysicalSystem);

}  // namespace qv
