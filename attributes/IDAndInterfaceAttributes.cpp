// ID values (a 128-bit ID, compared as its first and then its second unsigned
// 64-bit half) and interface values (a held COM object).
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeValue.h"
#include "platform/ComPtr.h"

namespace qv {
namespace {

// Carries two IDs: the base's attribute ID, set at creation, and the value, which Set and
// AssignFrom change. Clone copies both.
class CIDAttribute final : public CAttributeValue<CIDAttribute, ISyncIDAttribute> {
 public:
  explicit CIDAttribute(const CID& id) : CAttributeValue(id) {}

  HRESULT Get(CID* value) override {
    if (!value) return E_POINTER;
    *value = m_Value;
    return S_OK;
  }
  HRESULT Set(const CID& value) override {
    m_Value = value;
    return S_OK;
  }
  HRESULT AssignFrom(ISyncAttribute* other) override {
    const ComPtr<ISyncIDAttribute> id = QueryAs<ISyncIDAttribute>(other);
    // Get writes straight into this value; the attribute ID stays as it was.
    return id ? id->Get(&m_Value) : E_NOINTERFACE;
  }
  HRESULT Compare(ISyncAttribute* other, int32_t* result) override {
    if (!result) return E_POINTER;
    const ComPtr<ISyncIDAttribute> id = QueryAs<ISyncIDAttribute>(other);
    CID value;
    if (!id) return E_NOINTERFACE;
    if (const HRESULT read = id->Get(&value); Failed(read)) return read;
    // Word(0) decides before Word(1), the reverse of the attribute map's order. With (Word(0),
    // Word(1)) of (1, 9) against (2, 0) the result is -1, though the map would place the first
    // after the second.
    const int32_t first = CompareUnsigned(m_Value.Word(0), value.Word(0));
    *result = first != 0 ? first : CompareUnsigned(m_Value.Word(1), value.Word(1));
    return S_OK;
  }

 private:
  CID m_Value;  // starts at 0
};

// Holds one COM object; it neither compares nor takes a value.
class CInterfaceAttribute final
    : public CAttributeValue<CInterfaceAttribute, ISyncInterfaceAttribute> {
 public:
  explicit CInterfaceAttribute(const CID& id) : CAttributeValue(id) {}

  HRESULT QueryObject(const InterfaceId& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return m_spHeld ? m_spHeld->QueryInterface(iid, object) : E_NOINTERFACE;
  }
  HRESULT HoldObject(IComUnknown* object) override {
    // The first object that is not null stays for good: a later one is ignored, still with S_OK. A
    // null leaves the place free for a later call.
    if (!m_spHeld) m_spHeld = ComPtr<IComUnknown>(object);
    return S_OK;
  }
  HRESULT AssignFrom(ISyncAttribute*) override { return E_NOINTERFACE; }
  HRESULT Compare(ISyncAttribute*, int32_t*) override { return E_NOINTERFACE; }

 private:
  // A clone refers to the same held object, not to a copy of it.
  ComPtr<IComUnknown> m_spHeld;
};

}  // namespace

HRESULT CreateIDAttribute(ISyncIDAttribute** value, const CID& id) {
  return CIDAttribute::Create(value, id);
}

HRESULT CreateInterfaceAttribute(ISyncInterfaceAttribute** value, const CID& id) {
  return CInterfaceAttribute::Create(value, id);
}

}  // namespace qv
