/*
 * Copies a value: one that is not strong comes back as it is, an object makes its own copy through
 * M_Copy, and a failure gives an empty value with an error pending.
 */
#include "framework/core/DaValue.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"

DaValue DaValue::Duplicate(const DaValue& source) {
  if (!source.IsStrong()) return source;
  const DaValue copy = InvokeGet(source.GetPtr(), M_Copy);
  if (HasPendingError()) return DaValue();
  if (!copy.IsObject()) {
    AddGeneralError("ObjResCopy is null");
    return DaValue();
  }
  return copy;
}
