/*
 * Wraps the creation and reading of attribute values so that callers deal in ComPtr and do not
 * count references by hand. The Make functions create a value, fill it and hand it over only when
 * both steps worked. The GetAttributeFromMap overloads share LookUp, which fetches the element and
 * asks it for the wanted interface; GetNumberFromMap builds on that and turns each failure into 0.
 */
#include "attributes/AttributeHelpers.h"

#include "attributes/AttributeFactory.h"
#include "attributes/SyncErrors.h"

namespace qv {
namespace {

template <class Kind>
HRESULT LookUp(ISyncAttributeMap* map, const CID& id, ComPtr<Kind>& value) {
  value.Reset();
  ISyncAttribute* found = nullptr;
  if (!map || Failed(map->GetElement(id, &found)))
    return QV_STORAGE_GENERAL_ERROR("GetAttributeFromMap");
  // GetElement has already added a reference for its caller, so it is adopted; a plain ComPtr
  // would count it twice and leak the value. The same holds for the pointer from QueryInterface
  // below.
  const auto held = ComPtr<ISyncAttribute>::Adopt(found);
  if (!held) return S_OK;
  void* kind = nullptr;
  const HRESULT asked = held->QueryInterface(Kind::kIid, &kind);
  if (Succeeded(asked)) value = ComPtr<Kind>::Adopt(static_cast<Kind*>(kind));
  return asked;
}

}  // namespace

HRESULT MakeStringAttribute(const CID& id, const char* text, ComPtr<ISyncAttribute>& value) {
  value.Reset();
  ISyncStringAttribute* created = nullptr;
  if (const HRESULT made = CreateStringAttribute(&created, id); Failed(made)) return made;
  // The new object has no reference yet and this pointer adds the first. If SetText fails, leaving
  // the function releases the object and `value` stays null.
  const ComPtr<ISyncStringAttribute> string(created);
  if (const HRESULT set = string->SetText(text); Failed(set)) return set;
  value = string;
  return S_OK;
}

HRESULT MakeNumberAttribute(const CID& id, uint64_t number, ComPtr<ISyncAttribute>& value) {
  value.Reset();
  ISyncNumberAttribute* created = nullptr;
  if (const HRESULT made = CreateNumberAttribute(&created, id); Failed(made)) return made;
  const ComPtr<ISyncNumberAttribute> held(created);
  if (const HRESULT set = held->Set(number); Failed(set)) return set;
  value = held;
  return S_OK;
}

HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id,
                            ComPtr<ISyncNumberAttribute>& value) {
  return LookUp(map, id, value);
}

HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id,
                            ComPtr<ISyncIDAttribute>& value) {
  return LookUp(map, id, value);
}

HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id,
                            ComPtr<ISyncStringAttribute>& value) {
  return LookUp(map, id, value);
}

HRESULT GetStringAttributeText(ISyncAttribute* attribute, std::string& text) {
  const ComPtr<ISyncStringAttribute> string = QueryAs<ISyncStringAttribute>(attribute);
  const char* held = nullptr;
  if (!string) return E_NOINTERFACE;
  if (const HRESULT read = string->GetText(&held); Failed(read)) return read;
  text = held;
  return S_OK;
}

uint64_t GetNumberFromMap(ISyncAttributeMap* map, const CID& id) {
  ComPtr<ISyncNumberAttribute> value;
  uint64_t number = 0;
  // The null test is needed because an absent ID counts as success. A stored 0 cannot be told from
  // an absent value here.
  if (Failed(GetAttributeFromMap(map, id, value)) || !value || Failed(value->Get(&number)))
    return 0;
  return number;
}

}  // namespace qv
