// Calling methods by key: Invoke and its shorthands.
#pragma once

#include "framework/core/DaValueList.h"

// Clears `out`, then dispatches `in` on the object under the crash guard; an
// exception escaping the method becomes an error in the current context and
// the call is abandoned. Results are in `out`, failures in the error context.
void Invoke(CFunc* object, DaValueList& in, DaValueList& out);
inline void Invoke(const CSPtr& object, DaValueList& in, DaValueList& out) {
  Invoke(object.Get(), in, out);
}

void InvokeNoResult(CFunc* object, DaValueList& in);
void Invoke1(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1);
void Invoke2(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
             const DaValue& k2, const DaValue& v2);
void Invoke3(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
             const DaValue& k2, const DaValue& v2, const DaValue& k3, const DaValue& v3);
void InvokeInto(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                DaValueList& out);
void InvokeDef(CFunc* object, const CID& method, const DaValue& value);
DaValue InvokeGet(CFunc* object, const CID& method, const CID& resultKey = PR_Def);
DaValue InvokeGet1(CFunc* object, const CID& method, const DaValue& value,
                   const CID& resultKey = PR_Def);
DaValue InvokeGet2(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                   const CID& resultKey = PR_Def);
DaValue InvokeGet3(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                   const DaValue& k2, const DaValue& v2, const CID& resultKey = PR_Def);
DaValue InvokeSingleItemToString(CFunc* object, const DaValue& item, const DaValue& options,
                                 const DaValue& flagLast);
void InvokeIterate(CFunc* object, const CID& method, const DaValue& callback, const DaValue& string,
                   const DaValue& options, const DaValue& map);
void AddEventHandler(CFunc* source, const CID& event, CFunc* subscriber);
void RemoveEventHandler(CFunc* source, const CID& event, CFunc* subscriber);
