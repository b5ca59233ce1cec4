/*
 * Copies strongly held objects through M_Copy and returns other values unchanged; a failed or
 * empty copy gives the null value.
 */
#include "framework/DaValue.h"
#include "framework/ErrorReporting.h"
#include "framework/Invoke.h"
#include "framework/Keys.h"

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
