// What the path attribute classes share: the operations no path attribute
// has as a value, a path's parent and name, a root's leg list, and the data
// block of ID-based storages.
#pragma once

#include <deque>
#include <vector>

#include "attributes/PathAttributes.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"

namespace qv {

// Path attributes are not assigned, compared or cloned as values; the remote
// storages separate names with "/".
template <class... Interfaces>
class CPathAttributeBase : public ComObject<Interfaces...> {
 public:
  HRESULT AssignFrom(ISyncAttribute*) override { return E_FAIL; }
  HRESULT Compare(ISyncAttribute*, int32_t*) override { return E_FAIL; }
  HRESULT Clone(ISyncAttribute**) override { return E_FAIL; }
  HRESULT GetPathSeparator(const char** separator) override {
    if (!separator) return E_POINTER;
    *separator = "/";
    return S_OK;
  }
};

// A path's parent (null for none) and name.
class ISyncPathAttributeImpl {
 public:
  HRESULT GetParentPath(ISyncPathAttribute** parent);
  HRESULT GetName(ISyncAttribute** name);
  void SetParentAndName(ISyncPathAttribute* parent, ISyncAttribute* name);

 protected:
  ComPtr<ISyncPathAttribute> m_spParent;
  ComPtr<ISyncAttribute> m_spName;
};

// A root's legs in order: each a name value and a member map (may be null).
// Legs are never removed one by one, so positions stay valid while the root lives.
class CRootLegList {
 public:
  HRESULT Append(ISyncAttribute* name, ISyncAttributeMap* members);
  HRESULT GetHeadPosition(SyncPosition* position) const;
  HRESULT GetNext(SyncPosition* position, ISyncAttribute** name, ISyncAttributeMap** members) const;
  // The sum of the legs' attribute IDs, each half modulo 2^64 from the null
  // key; legs whose ID cannot be read are skipped. Any order of the same legs
  // gives the same ID.
  CID AttributeIdSum() const;
  void RemoveAllLegs() { m_Legs.clear(); }

 private:
  struct Leg {
    ComPtr<ISyncAttribute> name;
    ComPtr<ISyncAttributeMap> members;
    Leg* next = nullptr;
  };
  std::deque<Leg> m_Legs;  // appending keeps the legs where they are
};

// The data block of ISyncPathAttributeData.
class CPathAttributeDataBlock {
 public:
  HRESULT GetData(const uint8_t** bytes, uint64_t* length) const;
  HRESULT SetData(const uint8_t* bytes, uint64_t length);

 private:
  std::vector<uint8_t> m_Bytes;
};

}  // namespace qv
