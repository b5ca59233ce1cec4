// Error objects made for tests.
#pragma once

#include <initializer_list>

#include "framework/core/Func.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/StdError.h"
#include "framework/values/StringConversions.h"

namespace qv::test {

inline DaValue StringValue(const char* text) { return DaValue(CSPtr(CStringToStdString(text))); }

// A new error object holding one error made of the pairs.
inline CSPtr MakeError(std::initializer_list<DaValue> pairs) {
  CSPtr error = CreateObjectByClassKey(CStdError::ClassKey());
  DaValueList in(pairs);
  in.Add(M_AddError);
  InvokeNoResult(error.Get(), in);
  return error;
}

}  // namespace qv::test
