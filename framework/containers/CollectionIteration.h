// The common part of the walks by method ("M_IterateKeys" of maps, "M_Iterate"
// of lists): the callback and method key, the call list made once for the whole
// walk, and the results gathered from the callbacks' answers.
#pragma once

#include "framework/core/DaValueList.h"

class CIterationCall {
 public:
  // Reads "PR_CallbackFunc" (an object reference, or none) and "PR_Method" (a
  // key, "M_Default" when none) and builds the call list: the
  // "PR_FuncParamID"/"PR_FuncParamValue" parameters, then the other pairs of
  // the input. False after a general error naming `place`.
  bool Prepare(const DaValueList& in, const char* place);

  CFunc* Callback() const { return m_Callback.GetPtr(); }
  void SetParameter(const CID& key, const DaValue& value);
  // Invokes the method with the call list; false when an error is pending afterwards.
  bool CallOn(CFunc* target, DaValueList& answer);
  // Adds the answer's "PR_Def" values to the result list and keeps its
  // "PR_SingleIterRes"; false when the walk must end without results.
  bool Collect(const DaValueList& answer, const char* place);
  // "PR_Def" = the result list, "PR_SingleIterRes" = the single result, when there are.
  void WriteResults(DaValueList& out) const;

 private:
  DaValue m_Callback;
  DaValueList m_Call;
  CSPtr m_pResults;
  DaValue m_SingleResult;
};

// Whether an answer asks for this: "PR_FlagRemove", "PR_FlagStop", ... set to true.
inline bool Answers(const DaValueList& answer, const CID& flag) {
  return answer.LookupByKey(flag).IsTrue();
}
