// What every attribute value object shares: its reference count and module
// lock, its attribute ID, Clone, and its creation.
#pragma once

#include "attributes/SyncAttributes.h"
#include "platform/ComObject.h"

namespace qv {

constexpr int32_t CompareUnsigned(uint64_t left, uint64_t right) {
  return left < right ? -1 : left > right ? 1 : 0;
}

// `Self` is the value class, copyable; the first interface is its identity.
template <class Self, class... Interfaces>
class CAttributeValue : public ComObject<Interfaces...> {
 public:
  explicit CAttributeValue(const CID& id) : m_Id(id) {}

  HRESULT GetAttrubuteID(CID* id) override {
    if (!id) return E_POINTER;
    *id = m_Id;
    return S_OK;
  }
  HRESULT Clone(ISyncAttribute** clone) override {
    if (!clone) return E_POINTER;
    Self* copy = NewComObject<Self>(static_cast<const Self&>(*this));
    if (!copy) return E_OUTOFMEMORY;
    *clone = AsAttribute(copy);
    copy->AddRef();
    return S_OK;
  }

  // The creation functions' common form.
  template <class Interface>
  static HRESULT Create(Interface** value, const CID& id) {
    if (!value) return E_POINTER;
    *value = NewComObject<Self>(id);
    return *value ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  template <class Identity, class...>
  struct IdentityOf {
    using Type = Identity;
  };
  static ISyncAttribute* AsAttribute(Self* self) {
    return static_cast<typename IdentityOf<Interfaces...>::Type*>(self);
  }

  CID m_Id;
};

}  // namespace qv
