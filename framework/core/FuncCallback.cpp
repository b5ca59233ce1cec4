/*
 * Forwards whatever it is invoked with to a plain function; releasing clears the target first, so
 * other holders of the callback then call nothing.
 */
#include "framework/core/FuncCallback.h"

void CFuncCallback::Dispatch(DaValueList& in, DaValueList& out) {
  if (m_pTarget && m_pFunction) m_pFunction(m_pTarget, in, out);
}

void ReleaseFuncCallback(CSPtr& callback) {
  if (auto* bound = dynamic_cast<CFuncCallback*>(callback.Get())) bound->ClearTarget();
  callback.Release();
}
