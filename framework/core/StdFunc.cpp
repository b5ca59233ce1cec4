/*
 * Runs a call by taking the method key from the end of the input list, searching the class's chain
 * of method maps, and falling back to MethodNotFound.
 */
#include "framework/core/StdFunc.h"

#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Format.h"

// Made on first use, so that registrations running during static initialisation find it; null
// means that the chain ends here.
CMethodMap& CStdFunc::StaticMethodMap() {
  static CMethodMap map(nullptr);
  return map;
}

CMemberTable& CStdFunc::StaticMemberTable() {
  static CMemberTable table(nullptr);
  return table;
}

int CStdFunc::CopyFromOther(CFunc* other) {
  CopyMembers(other);
  return HasPendingError() ? 1 : 0;
}

CID CStdFunc::GetHWType() const { return HW_TYPE_NULL; }

void CStdFunc::MethodNotFound(DaValueList&, DaValueList&) { AddGeneralError("Method not found"); }

void CStdFunc::Dispatch(DaValueList& in, DaValueList& out) {
  CID method = M_Default;
  // An empty list asks for the default method; a last entry that is no key gives the null key.
  if (!in.IsEmpty()) method = in.Last().IsKey() ? in.Last().GetKey() : NullCID;
  if (HasPendingError()) return;

  if (const MethodHandler* handler = GetMethodMap()->FindInChain(method)) {
    (this->**handler)(in, out);
    if (!QV_CHECK(out.Count() % 2 == 0)) return;
  } else {
    MethodNotFound(in, out);
  }
  // Each nested dispatch that ends with the error pending adds its own entry.
  if (HasPendingError()) AddDispatchTrail(GetClassKey(), method);
}
