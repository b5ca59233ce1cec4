// The generic path attributes of the remote storages: a parent (never null;
// the root for an item directly below it) and a name value, and the same with
// a data block for the ID-based storages.
#pragma once

#include "attributes/PathAttributeImpl.h"

namespace qv {

// The item ID of the name's text.
HRESULT GetAttrubuteID_ForPath(ISyncAttribute* name, CID* id, bool foldCase = true);
// A new string value (its text's name key as ID): the parent's name from the
// root, "/", the name; a child of the root has its name alone.
HRESULT GetNameFromRoot_ForPath(ISyncPathAttribute* parent, ISyncAttribute* name,
                                ISyncAttribute** result);
HRESULT GetHumanReadableNameFromRoot_ForPath(ISyncPathAttribute* parent, ISyncAttribute* name,
                                             ISyncAttribute** result);

template <class... Extra>
class CCmnPathAttribute : public CPathAttributeBase<ISyncPathAttribute, Extra...>,
                          public ISyncPathAttributeImpl {
 public:
  explicit CCmnPathAttribute(bool foldCase) : m_bFoldCase(foldCase) {}

  HRESULT GetAttrubuteID(CID* id) override {
    return GetAttrubuteID_ForPath(m_spName.Get(), id, m_bFoldCase);
  }
  HRESULT GetParentPath(ISyncPathAttribute** parent) override {
    return ISyncPathAttributeImpl::GetParentPath(parent);
  }
  HRESULT GetName(ISyncAttribute** name) override { return ISyncPathAttributeImpl::GetName(name); }
  HRESULT GetNameFromRoot(ISyncAttribute** name) override {
    return GetNameFromRoot_ForPath(m_spParent.Get(), m_spName.Get(), name);
  }
  // The name value itself, which must be a string.
  HRESULT GetHumanReadableName(ISyncAttribute** name) override;
  HRESULT GetHumanReadableNameFromRoot(ISyncAttribute** name) override {
    return GetHumanReadableNameFromRoot_ForPath(m_spParent.Get(), m_spName.Get(), name);
  }

 private:
  bool m_bFoldCase;
};

extern template class CCmnPathAttribute<>;
extern template class CCmnPathAttribute<ISyncPathAttributeData>;

class CSyncCmnPathAttribute final : public CCmnPathAttribute<> {
 public:
  using CCmnPathAttribute::CCmnPathAttribute;
};

class CSyncIDCmnPathAttribute final : public CCmnPathAttribute<ISyncPathAttributeData> {
 public:
  using CCmnPathAttribute::CCmnPathAttribute;
  HRESULT GetData(const uint8_t** bytes, uint64_t* length) override {
    return m_Data.GetData(bytes, length);
  }
  HRESULT SetData(const uint8_t* bytes, uint64_t length) override {
    return m_Data.SetData(bytes, length);
  }

 private:
  CPathAttributeDataBlock m_Data;
};

// A new path attribute of class T (CSyncCmnPathAttribute unless said) with the
// parent and name, with one reference; 0 when it cannot be made.
template <class T = CSyncCmnPathAttribute>
int32_t CreateChildPathAttribute(ISyncPathAttribute* parent, ISyncAttribute* name,
                                 ISyncPathAttribute** path, bool foldCase = true) {
  if (!path) return 0;
  T* created = NewComObject<T>(foldCase);
  *path = created;
  if (!created) return 0;
  created->SetParentAndName(parent, name);
  created->AddRef();
  return 1;
}

// A string value of the text (its name key as ID), then CreateChildPathAttribute.
int32_t AddFileSystemPath(ISyncPathAttribute* parent, const char* name, ISyncPathAttribute** path,
                          bool foldCase = true);

}  // namespace qv
