// CSessionEvents: the session's events for the main window, the global object
// "C_CSessionEvents". The session manager's question whether the session may
// end is sent to the main window as WM_QUERYENDSESSION (a result of 0 refuses
// the end; not handled lets it end), the end itself as WM_ENDSESSION, and a
// change of the machine's regional settings is posted as WM_SETTINGCHANGE
// with the section "intl".
#pragma once

#include <memory>

#include "framework/core/StdFunc.h"
#include "platform/SessionEvents.h"

class CSessionEvents : public CStdFunc {
  QV_DECLARE_CLASS(CSessionEvents, CStdFunc)
 public:
  ~CSessionEvents() override;
  void UnregisterObjectID() override;

  // Registers with the session manager and watches the regional settings,
  // each where its bus is there; true when either runs.
  bool Start();
  void Stop();
  bool IsRegisteredWithSessionManager() const {
    return m_pSessionManager && m_pSessionManager->IsRegistered();
  }

 private:
  CSPtr m_spBuses;
  std::unique_ptr<qv::SessionManagerClient> m_pSessionManager;
  std::unique_ptr<qv::LocaleWatch> m_pLocale;
};
