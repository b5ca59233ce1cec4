/*
 * Connects the desktop's message buses to the main window. Start obtains the global bus object,
 * then creates a session manager client on the session bus and a locale watch on the system bus;
 * either can run without the other. Their callbacks pass what they hear on as window messages,
 * until Stop destroys both objects.
 */
#include "app/SessionEvents.h"

#include "app/DesktopBuses.h"
#include "app/MainWindowMessages.h"
#include "framework/core/Globals.h"

QV_REGISTER_CLASS(CSessionEvents)

CSessionEvents::~CSessionEvents() { Stop(); }

void CSessionEvents::UnregisterObjectID() {
  Stop();
  CStdFunc::UnregisterObjectID();
}

bool CSessionEvents::Start() {
  Stop();
  CDesktopBuses* buses = ObtainGlobalObject<CDesktopBuses>();
  if (!buses) return false;
  m_spBuses.Assign(buses);
  bool started = false;
  if (qv::BusConnection* session = buses->SessionBus()) {
    m_pSessionManager = std::make_unique<qv::SessionManagerClient>(*session);
    started =
        m_pSessionManager->Register(CThreadGlobals::Instance().ApplicationName(),
                                    {[] {
                                       // An empty answer means the message was not handled and
                                       // counts as consent; only an explicit 0 refuses.
                                       const std::optional<int64_t> answer =
                                           qv::SendMainWindowMessage(qv::kQueryEndSessionMessage);
                                       return !answer || *answer != 0;
                                     },
                                     [] { qv::SendMainWindowMessage(qv::kEndSessionMessage, 1); }});
  }
  if (qv::BusConnection* system = buses->SystemBus()) {
    m_pLocale = std::make_unique<qv::LocaleWatch>(*system);
    // The call stands left of || so that the locale watch starts even when registration has
    // already succeeded.
    started = m_pLocale->Start([] {
      qv::PostMainWindowMessage(qv::kSettingChangeMessage, 0,
                                reinterpret_cast<uint64_t>(qv::kIntlSection));
    }) || started;
  }
  return started;
}

void CSessionEvents::Stop() {
  m_pSessionManager.reset();
  m_pLocale.reset();
}
