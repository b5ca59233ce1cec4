// Reading a parameter a handler cannot do without.
#pragma once

#include "framework/core/DaValueList.h"

// The value under `key`; false, with the General Error "<name> parameter is
// not supplied", when the list holds none or only a reference without object.
bool RequiredParameter(const DaValueList& in, const CID& key, const char* name, DaValue& value);

inline bool RequiredDef(const DaValueList& in, DaValue& value) {
  return RequiredParameter(in, PR_Def, "PR_Def", value);
}
