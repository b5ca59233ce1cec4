// CStdObjReference: a cell holding one value. A method the cell does not know
// is invoked on the object it refers to, so the cell stands in for it.
#pragma once

#include "framework/core/StdFunc.h"

class CStdObjReference : public CStdFunc {
  QV_DECLARE_CLASS(CStdObjReference, CStdFunc)
 public:
  static DaValue GetReference(const CStdObjReference* cell) { return cell->m_Value; }
  // A null value clears the cell; a reference to the cell itself is refused.
  static void SetReference(CStdObjReference* cell, const DaValue& value);

  void MethodNotFound(DaValueList& in, DaValueList& out) override;

 private:
  DaValue m_Value;
};
