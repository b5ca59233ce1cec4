#include "settings/options/SettingsHandler.h"

#include "framework/errors/ErrorReporting.h"

QV_REGISTER_CLASS(CSettingsHandler)

void CSettingsHandler::Dispatch(DaValueList& in, DaValueList& out) {
  if (HasPendingError()) return;
  CFunc* settings = m_wpSettings.Get();
  if (!settings || settings->IsDestroyed() || !m_pFunction) return;
  // Held for the call: a handler may rebuild or drop what holds the settings.
  const CSPtr hold(settings);
  (static_cast<CStdFunc*>(settings)->*m_pFunction)(in, out);
}
