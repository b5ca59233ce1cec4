/*
 * Collects a location's legs through AddLeg and answers its names from two stored string values.
 * Both name getters go through Built, which has CreateFullPath run first; the texts it hands to
 * SetFullPath become the values the getters return. Adding a leg resets neither m_bBuilt nor the
 * stored texts, so legs belong before the first request for a name.
 */
#include "attributes/RootPathAttributes.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "platform/Format.h"

namespace qv {

#define QV_ROOT_ERROR(operation) \
  ReportGeneralErrorAt(Format("%s::%s", m_pClassName, operation).c_str(), __LINE__)

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::GetAttrubuteID(CID* id) {
  // The ID comes from the legs alone, so it can be asked for before the full path is built.
  if (!id) return E_POINTER;
  *id = m_Legs.AttributeIdSum();
  return S_OK;
}

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::GetParentPath(ISyncPathAttribute** parent) {
  if (!parent) return QV_ROOT_ERROR("GetParentPath");
  *parent = nullptr;
  return S_OK;
}

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::Built(const ComPtr<ISyncAttribute>& value,
                                            ISyncAttribute** name) {
  if (!name) return E_POINTER;
  // `value` refers to the member itself, so CreateFullPath has to run before the null test: on the
  // first request the member is filled by that call.
  if (!this->CreateFullPath() || !value) return E_FAIL;
  value.CopyTo(name);
  return S_OK;
}

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::GetName(ISyncAttribute** name) {
  return Built(m_spName, name);
}

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::GetHumanReadableName(ISyncAttribute** name) {
  return Built(m_spHumanReadableName, name);
}

template <class... Extra>
HRESULT CRootPathAttribute<Extra...>::AddLeg(const char* text, ISyncAttributeMap* members) {
  ISyncAttribute* name = nullptr;
  if (!this->ConvertToSyncAttribute(text, &name)) return E_FAIL;
  // Adopt takes over the reference ConvertToSyncAttribute gave out, and the temporary releases it
  // once Append has returned.
  return m_Legs.Append(ComPtr<ISyncAttribute>::Adopt(name).Get(), members);
}

template <class... Extra>
int32_t CRootPathAttribute<Extra...>::ConvertToSyncAttribute(const char* text,
                                                             ISyncAttribute** name) {
  ComPtr<ISyncAttribute> value;
  if (!text || !name || Failed(MakeStringAttribute(CID(text), text, value))) {
    QV_ROOT_ERROR("ConvertToSyncAttribute");
    return 0;
  }
  *name = value.Detach();
  return 1;
}

template <class... Extra>
int32_t CRootPathAttribute<Extra...>::SetFullPath(std::string fullPath, std::string humanReadable) {
  ComPtr<ISyncAttribute> name, readable;
  // Both values are made before any member changes, so a failure leaves the earlier texts, values
  // and flag as they were. The moves come last because the values are made from these strings.
  if (Failed(MakeStringAttribute(CID(fullPath), fullPath.c_str(), name)) ||
      Failed(MakeStringAttribute(CID(humanReadable), humanReadable.c_str(), readable)))
    return 0;
  m_StrFullPath = std::move(fullPath);
  m_StrHumanReadable = std::move(humanReadable);
  m_spName = std::move(name);
  m_spHumanReadableName = std::move(readable);
  m_bBuilt = 1;
  return 1;
}

template <class... Extra>
void CRootPathAttribute<Extra...>::ReleaseMembers() {
  m_Legs.RemoveAllLegs();
  m_spName.Reset();
  m_spHumanReadableName.Reset();
}

// The member bodies are visible only here, so a further list of extra interfaces needs a line here
// and its extern twin in the header, or linking fails.
template class CRootPathAttribute<>;
template class CRootPathAttribute<ISyncPathAttributeData>;

}  // namespace qv
