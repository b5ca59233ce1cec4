// Creation of the attribute values and of the two containers. Each answers S_OK
// and the new object with no reference yet (the caller's first AddRef makes
// one), E_POINTER for a null out pointer and E_OUTOFMEMORY, with a null out
// pointer, when the object cannot be made. A new value holds the given ID.
#pragma once

#include "attributes/SyncAttributes.h"
#include "attributes/SyncCollections.h"
#include "framework/core/CID.h"

namespace qv {

HRESULT CreateNumberAttribute(ISyncNumberAttribute** value, const CID& id = NullCID);
HRESULT CreateIDAttribute(ISyncIDAttribute** value, const CID& id = NullCID);
HRESULT CreateInterfaceAttribute(ISyncInterfaceAttribute** value, const CID& id = NullCID);
// Starts at the current time.
HRESULT CreateFileTimeAttribute(ISyncFileTimeAttribute** value, const CID& id = NullCID);
HRESULT CreateBlobAttribute(ISyncBlobAttribute** value, const CID& id = NullCID);
HRESULT CreateStringAttribute(ISyncStringAttribute** value, const CID& id = NullCID);
HRESULT CreateAttributeMap(ISyncAttributeMap** map);
HRESULT CreateObjectList(ISyncObjectList** list);

}  // namespace qv
