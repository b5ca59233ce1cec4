// Helpers every backend uses.
#pragma once

#include "storage/SyncPhysicalSystem.h"

namespace qv {

// True when both backends answer GetSimilarType with the same family. A null
// backend or a failing call is a violated check (the framework's assertion
// path) and false.
bool IsSameSimilarType(ISyncPhysicalSystem* first, ISyncPhysicalSystem* second);

// Rebuilds a path of any storage below `base`, a path of `backend`: the same
// chain of names below `base` as `foreign` has below its root, each made with
// the backend's CreatePathAttribute. S_FALSE and nothing made when `foreign`
// is null or a root (it stands for `base`).
HRESULT CreateStubPathLeg(ISyncPhysicalSystem* backend, ISyncPathAttribute* base,
                          ISyncPathAttribute* foreign, ISyncPathAttribute** created);

// The source's item into the local file, held to the size its
// characteristics give where the source can hold a download to it.
HRESULT GetItemAsListed(ISyncPhysicalSystem* source, ISyncPathAttribute* location,
                        const char* localFile, ISyncItemCharacteristics* listed);

}  // namespace qv
