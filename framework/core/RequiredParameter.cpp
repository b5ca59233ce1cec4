/*
 * Looks up the key and overwrites value even when the lookup fails, so callers must go by the
 * returned bool.
 */
#include "framework/core/RequiredParameter.h"

#include <string>

#include "framework/errors/ErrorReporting.h"

bool RequiredParameter(const DaValueList& in, const CID& key, const char* name, DaValue& value) {
  value = in.LookupByKey(key);
  if (value.IsNotNull()) return true;
  AddGeneralError((std::string(name) + " parameter is not supplied").c_str());
  return false;
}
