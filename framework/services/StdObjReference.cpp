/*
 * Holds one value and forwards methods unknown to the cell to the object in it; without an object
 * the call is reported.
 */
#include "framework/services/StdObjReference.h"

#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"

QV_REGISTER_CLASS(CStdObjReference)

void CStdObjReference::SetReference(CStdObjReference* cell, const DaValue& value) {
  if (!value.IsNotNull()) {
    cell->m_Value.SetNull();
    return;
  }
  // A cell referring to itself would make MethodNotFound invoke the same cell again without end.
  if (value.GetPtr() == cell) {
    AddGeneralError("Must not reffer to itself");
    return;
  }
  cell->m_Value = value;
}

void CStdObjReference::MethodNotFound(DaValueList& in, DaValueList& out) {
  if (!m_Value.IsObject()) {
    AddGeneralError("Method not found");
    return;
  }
  const DaValue target = m_Value;
  Invoke(target.GetPtr(), in, out);
}
