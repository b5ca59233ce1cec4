// CTrayIconHandler: what the tray icon shows. Eight groups of pictures tell
// the state of the whole profile (nothing to show, automatic synchronisation
// on or off, analysing and synchronising, both animated, information and
// error messages, paused); the handler follows the profile's status and the
// pause switch, animates every 250 ms, and shows a bubble at the end of a
// synchronisation and for new error messages while no profile window is open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Func.h"
#include "framework/core/FuncPtr.h"
#include "platform/PngImage.h"

class CAppSettings;
class CTrayIcon;

inline constexpr CID M_ScheduleTimerEvent("M_ScheduleTimerEvent");
inline constexpr CID M_BallonClickEvent("M_BallonClickEvent");

class CTrayIconHandler {
 public:
  static constexpr int kGroupCount = 8;
  static constexpr int kPausedGroup = 7;
  static constexpr uint64_t kAnimationPeriod = 2'500'000;  // 100-nanosecond units

  using Icon = std::shared_ptr<const qv::ArgbImage>;
  struct IconGroup {
    int index = 0;
    std::vector<Icon> icons;
  };

  explicit CTrayIconHandler(CTrayIcon& tray);
  ~CTrayIconHandler();
  CTrayIconHandler(const CTrayIconHandler&) = delete;
  CTrayIconHandler& operator=(const CTrayIconHandler&) = delete;

  // Each group holds the pictures "<first>.png", "<first + 1>.png", ... of the
  // folder up to the first that is missing; a group that would be empty
  // holds the first group's first picture.
  void LoadIconGroups(const std::string& folder);
  // Subscribes to the profile's status and the pause switch, and shows the
  // first state.
  void Initialize(CAppSettings* settings);

  void UpdateState();
  void OnAnimationTimer();
  void OnBalloonClick();
  void OnPauseChanged();

  const IconGroup& Group(int index) const { return m_Groups[static_cast<size_t>(index)]; }
  const IconGroup* CurrentGroup() const { return m_pCurrentGroup; }
  const CID& CurrentHint() const { return m_cidCurrentHint; }
  bool IsAnimating() const { return m_bAnimating; }

 private:
  void Release();

  std::array<IconGroup, kGroupCount> m_Groups;
  IconGroup* m_pCurrentGroup = nullptr;
  CID m_cidCurrentHint = NullCID;
  bool m_bAnimating = false;
  uint32_t m_nFrame = 0;
  CTrayIcon& m_Tray;
  CSPtr m_spSettings;
  CSPtr m_spAnimation;
  CSPtr m_spStateUpdate;
  CSPtr m_spBalloonClick;
  CSPtr m_spPauseChange;
  CWPtr m_wpProfile;  // the sources subscribed to
  CWPtr m_wpRoot;
};
