// CStringCollectionOperator: joins a list of texts into one string object,
// the texts separated by "\n".
#pragma once

#include "framework/core/StdFunc.h"

inline constexpr CID M_AddStringToStringBuf("M_AddStringToStringBuf");

class CStringCollectionOperator : public CStdFunc {
  QV_DECLARE_CLASS(CStringCollectionOperator, CStdFunc)
 public:
  // `out` = a new string object with the list's string objects joined; null
  // after a reported failure. Answers `out`.
  static CSPtr& StringListToStringBuf(CStringCollectionOperator* self, CSPtr& out, CFunc* list);

  // "PR_Item" (string object), "PR_StringBuf" (string object), "PR_FlagLast":
  // appends the item's text, then "\n" unless it is the last.
  void MAddStringToStringBuf(DaValueList& in, DaValueList& out);
};
