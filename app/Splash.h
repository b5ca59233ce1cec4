// The splash window: the picture "startpicture.png" of the installation
// folder, shown while the application starts and closed when the profile
// window first appears, but never before it has been up for two seconds.
// Every failure leaves the start without a splash and without a message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/StdFunc.h"

inline constexpr CID M_OnSplashCloseTimer("M_OnSplashCloseTimer");

// The window that shows the picture.
class ISplashWindow {
 public:
  virtual ~ISplashWindow() = default;
  // False, nothing shown, when the picture cannot be shown.
  virtual bool Open(const std::string& picturePath) = 0;
};

namespace qv {

inline constexpr char kSplashPictureName[] = "startpicture.png";

// Makes the splash's window; null gives no splash. Without a display there is none.
using SplashWindowFactory = std::unique_ptr<ISplashWindow> (*)();
// Null restores the desktop's window. Answers the factory replaced.
SplashWindowFactory SetSplashWindowFactory(SplashWindowFactory factory);

}  // namespace qv

// The global object "C_CSplashWindowFunc" while a splash is up.
class CSplashWindowFunc : public CStdFunc {
  QV_DECLARE_CLASS(CSplashWindowFunc, CStdFunc)
 public:
  // 100-nanosecond units.
  static constexpr uint64_t kMinimumShowTime = 20'000'000;

  // Opens the splash.
  void PostConstruct() override;
  // The window goes with the object.
  void UnregisterObjectID() override;

  bool HasWindow() const { return m_pWindow != nullptr; }
  bool IsCloseTimerRunning() const { return m_bCloseTimer != 0; }
  // Closes it now, or once it has been shown for the minimum time.
  void Close();
  void MOnSplashCloseTimer(DaValueList& in, DaValueList& out);

 private:
  void Open();

  std::unique_ptr<ISplashWindow> m_pWindow;
  uint64_t m_nShowTime = 0;  // by the scheduler's clock
  int32_t m_bCloseTimer = 0;
};

// Makes the splash and, when its window opened, keeps it in the global object map.
void OpenSplashWindow();
// Close on the splash when there is one.
void CloseSplashWindow();
