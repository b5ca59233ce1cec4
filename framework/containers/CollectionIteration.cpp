/*
 * Prepares and repeats the callback call of a collection's iteration. Prepare builds the call list
 * once, SetParameter then changes values in it, CallOn invokes the target, and Collect gathers
 * each answer until WriteResults hands over the total. Prepare, CallOn and Collect answer false to
 * stop the iteration.
 */
#include "framework/containers/CollectionIteration.h"

#include "framework/containers/UnivList.h"
#include "framework/core/CallLists.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

bool CIterationCall::Prepare(const DaValueList& in, const char* place) {
  const DaValue callback = in.LookupByKey(PR_CallbackFunc);
  const DaValue method = in.LookupByKey(PR_Method);
  // An absent callback or method is accepted; one that is present but of the wrong kind is an
  // error.
  const bool callbackUsable = callback.IsObject() || !callback.IsNotNull();
  const bool methodUsable = method.IsKey() || !method.IsNotNull();
  if (!callbackUsable || !methodUsable) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  // A weak callback is made strong here, so it stays alive while it is held.
  if (callback.IsObject()) m_Callback = DaValue(callback.GetSPtr());
  m_Call.Clear();
  m_Call.Add(method.IsKey() ? method : DaValue(M_Default));
  m_Call.ParamsFromIDLists(in);
  // These four steer the iteration itself; the other pairs of `in` are passed on to the callback.
  const DaValueList exclusions{PR_FuncParamID, PR_FuncParamValue, PR_CallbackFunc, PR_Method};
  in.AddPairsNotIn(m_Call, exclusions);
  return true;
}

void CIterationCall::SetParameter(const CID& key, const DaValue& value) {
  SetCallParameter(m_Call, key, value);
}

bool CIterationCall::CallOn(CFunc* target, DaValueList& answer) {
  Invoke(target, m_Call, answer);
  return !HasPendingError();
}

bool CIterationCall::Collect(const DaValueList& answer, const char* place) {
  DaValueList results;
  answer.CollectByKey(PR_Def, results);
  for (const DaValue& result : results) {
    // Created at the first result, so an iteration without results writes no list.
    if (!m_pResults) m_pResults = CreateObjectByClassKey(CUnivList::ClassKey());
    if (!m_pResults) {
      QV_GENERAL_ERROR(place);
      return false;
    }
    InvokeDef(m_pResults.Get(), M_AddTail, result);
    if (HasPendingError()) return false;
  }
  const DaValue single = answer.LookupByKey(PR_SingleIterRes);
  // A later answer replaces an earlier one, so the last non-null value wins.
  if (single.IsNotNull()) m_SingleResult = single;
  return true;
}

void CIterationCall::WriteResults(DaValueList& out) const {
  if (m_pResults) out.SetDef(DaValue(m_pResults));
  if (m_SingleResult.IsNotNull()) out.SetByKey(PR_SingleIterRes, m_SingleResult);
}
