/*
 * Shows a start picture and takes it down again after a minimum time. OpenSplashWindow builds the
 * object, whose PostConstruct asks the replaceable factory for a window, and puts it in the global
 * object map only if the window opened. CloseSplashWindow finds it there and calls Close, which
 * either removes it at once or sets a scheduler entry that calls Close again later.
 */
#include "app/Splash.h"

#include "app/DisplayServices.h"
#include "framework/core/Globals.h"
#include "framework/threads/Scheduler.h"
#include "platform/GtkDialogs.h"
#include "platform/GtkDisplay.h"

QV_REGISTER_CLASS(CSplashWindowFunc)
QV_REGISTER_METHOD(CSplashWindowFunc, OnSplashCloseTimer)

namespace {

class DesktopSplashWindow final : public ISplashWindow {
 public:
  bool Open(const std::string& picturePath) override { return m_Window.Open(picturePath); }

 private:
  qv::GtkSplashWindow m_Window;
};

std::unique_ptr<ISplashWindow> MakeDesktopSplashWindow() {
  if (!qv::UseDisplay()) return nullptr;
  ServeDisplayFromWaitSet();
  return std::make_unique<DesktopSplashWindow>();
}

qv::SplashWindowFactory g_factory = MakeDesktopSplashWindow;

}  // namespace

namespace qv {

SplashWindowFactory SetSplashWindowFactory(SplashWindowFactory factory) {
  return std::exchange(g_factory, factory ? factory : MakeDesktopSplashWindow);
}

}  // namespace qv

void CSplashWindowFunc::PostConstruct() {
  CStdFunc::PostConstruct();
  Open();
}

void CSplashWindowFunc::Open() {
  m_pWindow = g_factory();
  if (!m_pWindow) return;
  const std::string picture =
      CThreadGlobals::Instance().BaseFolder() + "/" + qv::kSplashPictureName;
  if (!m_pWindow->Open(picture)) {
    // Without a window HasWindow is false, so OpenSplashWindow never puts the object in the map.
    m_pWindow.reset();
    return;
  }
  CScheduler* scheduler = FindGlobalObject<CScheduler>();
  m_nShowTime = scheduler ? scheduler->Now() : CScheduler::SystemFileTime();
}

void CSplashWindowFunc::UnregisterObjectID() {
  // The pending entry names this object as its target, so it is removed before the object
  // unregisters.
  if (m_bCloseTimer)
    if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
      scheduler->RemoveEntry(this, M_OnSplashCloseTimer);
  m_bCloseTimer = 0;
  m_pWindow.reset();
  CStdFunc::UnregisterObjectID();
}

void CSplashWindowFunc::Close() {
  if (!m_pWindow) return;
  // The timer's own call arrives with m_bCloseTimer set and goes straight to closing, without
  // measuring again.
  if (!m_bCloseTimer) {
    CScheduler* scheduler = FindGlobalObject<CScheduler>();
    const uint64_t now = scheduler ? scheduler->Now() : CScheduler::SystemFileTime();
    // A clock that was set back counts as no time shown, which avoids unsigned wraparound.
    const uint64_t shown = now > m_nShowTime ? now - m_nShowTime : 0;
    // After 5,000,000 units (half a second) the timer gets the remaining 15,000,000. Without a
    // scheduler, or when the entry is refused, the splash closes at once.
    if (scheduler && shown < kMinimumShowTime &&
        scheduler->SetEntry(this, M_OnSplashCloseTimer, kMinimumShowTime - shown, 0)) {
      m_bCloseTimer = 1;
      return;
    }
  }
  // The map lets go of the splash, and the window goes with it.
  const CSPtr self(this);
  // The map may hold the last other reference; self keeps the object alive for the reset below.
  SetGlobalObject(ClassKey(), DaValue(0));
  m_pWindow.reset();
}

void CSplashWindowFunc::MOnSplashCloseTimer(DaValueList&, DaValueList&) { Close(); }

void OpenSplashWindow() {
  const CSPtr splash(new CSplashWindowFunc());
  splash.Get()->PostConstruct();
  auto* opened = static_cast<CSplashWindowFunc*>(splash.Get());
  if (opened->HasWindow()) SetGlobalObject(CSplashWindowFunc::ClassKey(), DaValue(splash));
}

void CloseSplashWindow() {
  CFunc* held = LookupGlobalObject(CSplashWindowFunc::ClassKey()).GetPtr();
  if (auto* splash =
          LiveCast<CSplashWindowFunc>(held))
    splash->Close();
}
