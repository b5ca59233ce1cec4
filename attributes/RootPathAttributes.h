// The root path attribute bases of the remote storages: the legs of the
// location, and the full path and human-readable texts that each backend's
// root class builds from them in its CreateFullPath, once, at the first
// request for a name.
#pragma once

#include <string>

#include "attributes/PathAttributeImpl.h"

namespace qv {

template <class... Extra>
class CRootPathAttribute : public CPathAttributeBase<ISyncRootPathAttribute, Extra...> {
 public:
  HRESULT GetAttrubuteID(CID* id) override;
  // S_OK and no parent.
  HRESULT GetParentPath(ISyncPathAttribute** parent) override;
  // The full path value; E_FAIL when CreateFullPath cannot build it.
  HRESULT GetName(ISyncAttribute** name) override;
  HRESULT GetNameFromRoot(ISyncAttribute** name) override { return GetName(name); }
  HRESULT GetHumanReadableName(ISyncAttribute** name) override;
  HRESULT GetHumanReadableNameFromRoot(ISyncAttribute** name) override {
    return GetHumanReadableName(name);
  }
  HRESULT AddLeg(const char* text, ISyncAttributeMap* members) override;
  HRESULT GetHeadPosition(SyncPosition* position) override {
    return m_Legs.GetHeadPosition(position);
  }
  HRESULT GetNext(SyncPosition* position, ISyncAttribute** name,
                  ISyncAttributeMap** members) override {
    return m_Legs.GetNext(position, name, members);
  }
  // A string value of the text with the text's name key as its ID.
  int32_t ConvertToSyncAttribute(const char* text, ISyncAttribute** name) override;

 protected:
  // The class name goes into the General Error texts.
  explicit CRootPathAttribute(const char* className) : m_pClassName(className) {}
  ~CRootPathAttribute() override { ReleaseMembers(); }

  // For CreateFullPath: stores both texts and their values and sets the built
  // flag; 1 when they stand.
  int32_t SetFullPath(std::string fullPath, std::string humanReadable);
  void ReleaseMembers();

  CRootLegList m_Legs;
  std::string m_StrFullPath;
  int32_t m_bBuilt = 0;
  ComPtr<ISyncAttribute> m_spName;
  std::string m_StrHumanReadable;
  ComPtr<ISyncAttribute> m_spHumanReadableName;

 private:
  HRESULT Built(const ComPtr<ISyncAttribute>& value, ISyncAttribute** name);

  const char* m_pClassName;
};

extern template class CRootPathAttribute<>;
extern template class CRootPathAttribute<ISyncPathAttributeData>;

// The base of the name-based storages' root classes.
class CSyncRootCmnSystemPathAttribute : public CRootPathAttribute<> {
 protected:
  CSyncRootCmnSystemPathAttribute() : CRootPathAttribute("CSyncRootCmnSystemPathAttribute") {}
};

// The base of the ID-based storages' root classes.
class CSyncRootIDCmnSystemPathAttribute : public CRootPathAttribute<ISyncPathAttributeData> {
 public:
  HRESULT GetData(const uint8_t** bytes, uint64_t* length) override {
    return m_Data.GetData(bytes, length);
  }
  HRESULT SetData(const uint8_t* bytes, uint64_t length) override {
    return m_Data.SetData(bytes, length);
  }

 protected:
  CSyncRootIDCmnSystemPathAttribute() : CRootPathAttribute("CSyncRootIDCmnSystemPathAttribute") {}

 private:
  CPathAttributeDataBlock m_Data;
};

}  // namespace qv
