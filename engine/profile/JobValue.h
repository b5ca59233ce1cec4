// The job a value of the profile's lists holds.
#pragma once

#include "engine/job/SlnDoAssocSync.h"

namespace qv::profile {

// Null for an empty value, another kind of object or a job that is gone.
inline CSlnDoAssocSync* JobIn(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CSlnDoAssocSync>(object);
}

}  // namespace qv::profile
