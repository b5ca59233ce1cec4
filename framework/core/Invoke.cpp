/*
 * Calls a method on an object by key: the shorthands pack their arguments into a list as key and
 * value pairs with the method's key last, and the calls all end in Invoke, which dispatches the
 * list. Failures travel through the error context and not through return values, so a caller that
 * has to know whether a call worked must look there.
 */
#include "framework/core/Invoke.h"

#include <exception>

#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"

// `in` and `out` must be different lists, because clearing `out` first would wipe the arguments. A
// null object leaves `out` empty and adds an error; a throw leaves in `out` whatever the method
// had already put there.
void Invoke(CFunc* object, DaValueList& in, DaValueList& out) {
  out.Clear();
  if (!object) {
    DaValueList attributes;
    attributes.AddPair(EATTR_SEVERITY, 9000);
    attributes.AddPair(EATTR_CODE, E_NO_THIS_FUNC);
    AddError(attributes);
    return;
  }
  // The strong reference keeps the object alive until the method returns, even if the method drops
  // the last other reference to it.
  CSPtr hold(object);
  try {
    object->Dispatch(in, out);
  } catch (const std::exception& exception) {
    AddUnhandledExceptionError(kCppExceptionCode, exception.what());
  } catch (...) {
    AddUnhandledExceptionError(kCppExceptionCode, nullptr);
  }
}

void InvokeNoResult(CFunc* object, DaValueList& in) {
  DaValueList out;
  Invoke(object, in, out);
}

// The list is built anew for this call, so changes the method makes to its arguments never reach
// the caller.
void Invoke1(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1) {
  DaValueList in{k1, v1, method};
  InvokeNoResult(object, in);
}

void Invoke2(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
             const DaValue& k2, const DaValue& v2) {
  DaValueList in{k1, v1, k2, v2, method};
  InvokeNoResult(object, in);
}

void Invoke3(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
             const DaValue& k2, const DaValue& v2, const DaValue& k3, const DaValue& v3) {
  DaValueList in{k1, v1, k2, v2, k3, v3, method};
  InvokeNoResult(object, in);
}

// For callers that need more than one result: the whole list comes back, without its earlier
// content.
void InvokeInto(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                DaValueList& out) {
  DaValueList in{k1, v1, method};
  Invoke(object, in, out);
}

void InvokeDef(CFunc* object, const CID& method, const DaValue& value) {
  Invoke1(object, method, PR_Def, value);
}

namespace {
DaValue InvokeAndGet(CFunc* object, DaValueList& in, const CID& resultKey) {
  DaValueList out;
  Invoke(object, in, out);
  return out.LookupByKey(resultKey);
}
}  // namespace

DaValue InvokeGet(CFunc* object, const CID& method, const CID& resultKey) {
  DaValueList in{method};
  return InvokeAndGet(object, in, resultKey);
}

DaValue InvokeGet1(CFunc* object, const CID& method, const DaValue& value, const CID& resultKey) {
  return InvokeGet2(object, method, PR_Def, value, resultKey);
}

DaValue InvokeGet2(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                   const CID& resultKey) {
  DaValueList in{k1, v1, method};
  return InvokeAndGet(object, in, resultKey);
}

// The number does not count pairs as in Invoke2: this takes two pairs, InvokeGet2 takes one, and
// InvokeGet1 takes a lone value under PR_Def.
DaValue InvokeGet3(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                   const DaValue& k2, const DaValue& v2, const CID& resultKey) {
  DaValueList in{k1, v1, k2, v2, method};
  return InvokeAndGet(object, in, resultKey);
}

DaValue InvokeSingleItemToString(CFunc* object, const DaValue& item, const DaValue& options,
                                 const DaValue& flagLast) {
  DaValueList in{PR_Item,     item,     PR_StreamCharacteristics, options,
                 PR_FlagLast, flagLast, M_SingleItemToString};
  return InvokeAndGet(object, in, PR_Def);
}

// The object runs M_Iterate; `method` is only an argument, sent under PR_Method.
void InvokeIterate(CFunc* object, const CID& method, const DaValue& callback, const DaValue& string,
                   const DaValue& options, const DaValue& map) {
  DaValueList in{PR_Method,
                 method,
                 PR_CallbackFunc,
                 callback,
                 PR_String,
                 string,
                 PR_StreamCharacteristics,
                 options,
                 PR_Map,
                 map,
                 M_Iterate};
  InvokeNoResult(object, in);
}

namespace {
void ChangeSubscription(CFunc* source, const CID& method, const CID& event, CFunc* subscriber) {
  // The result is not tested: if execution goes on with a null source, Invoke adds E_NO_THIS_FUNC.
  QV_CHECK(source != nullptr);
  Invoke2(source, method, PR_Method, event, PR_CallbackFunc, DaValue::Strong(subscriber));
}
}  // namespace

void AddEventHandler(CFunc* source, const CID& event, CFunc* subscriber) {
  ChangeSubscription(source, M_AddEventHandler, event, subscriber);
}

void RemoveEventHandler(CFunc* source, const CID& event, CFunc* subscriber) {
  ChangeSubscription(source, M_RemoveEventHandler, event, subscriber);
}
