// The item ID: the identity of an item inside a storage, derived from its
// name, the same for names that differ only in the case of A to Z when the
// storage folds case (objects made without a storage fold).
#pragma once

#include "framework/core/CID.h"
#include "platform/Com.h"

namespace qv {

// MD5 over the (folded) name's UTF-16LE units, its two little-endian halves
// mixed with two fixed keys. E_POINTER for a null name or out.
HRESULT AttributeIDFromName(const char* name, CID* id, bool foldCase = true);

}  // namespace qv
