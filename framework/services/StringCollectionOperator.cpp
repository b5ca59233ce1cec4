/*
 * Joins string objects by letting the list iterate with this operator as the callback.
 * StringListToStringBuf makes a buffer and passes it along as an extra parameter, and
 * MAddStringToStringBuf appends one item per call. The text therefore grows in the buffer and not
 * in the operator.
 */
#include "framework/services/StringCollectionOperator.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/DaString.h"
#include "framework/values/StringConversions.h"

QV_REGISTER_CLASS(CStringCollectionOperator)
QV_REGISTER_METHOD(CStringCollectionOperator, AddStringToStringBuf)

CSPtr& CStringCollectionOperator::StringListToStringBuf(CStringCollectionOperator* self, CSPtr& out,
                                                        CFunc* list) {
  static constexpr const char* kPlace = "CStringCollectionOperator::StringListToStringBuf";
  out.Release();
  if (!list) {
    QV_GENERAL_ERROR(kPlace);
    return out;
  }
  CSPtr buffer = StringToStdString();
  if (!buffer) {
    QV_GENERAL_ERROR(kPlace);
    return out;
  }
  DaValueList in{PR_Method,      M_AddStringToStringBuf, PR_CallbackFunc,   DaValue::Strong(self),
                 PR_FuncParamID, PR_StringBuf,           PR_FuncParamValue, DaValue(buffer),
                 M_Iterate};
  InvokeNoResult(list, in);
  out = std::move(buffer);
  return out;
}

void CStringCollectionOperator::MAddStringToStringBuf(DaValueList& in, DaValueList&) {
  const DaValue item = in.LookupByKey(PR_Item);
  if (!item.IsNotNull()) {
    AddGeneralError("PR_Item parameter is not supplied");
    return;
  }
  const DaValue buffer = in.LookupByKey(PR_StringBuf);
  if (!buffer.IsNotNull()) {
    AddGeneralError("PR_StringBuf parameter is not supplied");
    return;
  }
  // dynamic_cast gives null for an object of another class as well as for a null pointer, so both
  // end in the report below.
  auto* text = dynamic_cast<CDaString*>(item.GetPtr());
  auto* target = dynamic_cast<CDaString*>(buffer.GetPtr());
  if (!text || !target) {
    QV_GENERAL_ERROR("CStringCollectionOperator::MAddStringToStringBuf");
    return;
  }
  std::string joined = target->Text() + text->Text();
  // For items a and b the buffer goes from "a\n" to "a\nb"; the flag on the last item prevents a
  // trailing line break.
  if (!in.LookupByKey(PR_FlagLast).IsTrue()) joined += '\n';
  target->SetText(joined);
}
