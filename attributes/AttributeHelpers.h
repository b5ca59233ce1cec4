// Small helpers over attribute values and maps.
#pragma once

#include <string>

#include "attributes/SyncAttributes.h"
#include "attributes/SyncCollections.h"
#include "platform/ComPtr.h"

namespace qv {

// A new string value with the ID and text (null: empty) into `value`, which
// releases what it held; the creation's failure is the result.
HRESULT MakeStringAttribute(const CID& id, const char* text, ComPtr<ISyncAttribute>& value);
// The same for a number value.
HRESULT MakeNumberAttribute(const CID& id, uint64_t number, ComPtr<ISyncAttribute>& value);

// The value under the ID as the kind asked for. An absent ID: S_OK and null. A
// null map or a failing look-up: a published General Error, E_FAIL. A value of
// another kind: E_NOINTERFACE.
HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id,
                            ComPtr<ISyncNumberAttribute>& value);
HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id, ComPtr<ISyncIDAttribute>& value);
HRESULT GetAttributeFromMap(ISyncAttributeMap* map, const CID& id,
                            ComPtr<ISyncStringAttribute>& value);

// The number under the ID; 0 when it is absent or cannot be read.
uint64_t GetNumberFromMap(ISyncAttributeMap* map, const CID& id);

// A copy of the string value's text; E_NOINTERFACE when it is no string.
HRESULT GetStringAttributeText(ISyncAttribute* attribute, std::string& text);

}  // namespace qv
