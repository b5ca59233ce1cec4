// CHookManager: the application's view of the user's input, the global object
// "C_CHookManager". In place of an input-hook library it holds an idle-time
// source and polls it once a second while the hooks are in place: when the
// idle time has dropped since the last poll the user did something, and it
// fires "M_MouseEvent" (the source cannot tell keys from the mouse, so
// "M_KeyboardEvent" is fired only by whoever sends the keyboard message).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "framework/core/FuncWEvents.h"
#include "platform/IdleTime.h"

inline constexpr CID M_MouseEvent("M_MouseEvent");
inline constexpr CID M_KeyboardEvent("M_KeyboardEvent");
inline constexpr CID M_PollIdleTime("M_PollIdleTime");

inline constexpr char kMouseHookMessageName[] = "SynchronizerMouseHook";
inline constexpr char kKeyboardHookMessageName[] = "SynchronizerKeyboardHook";

class CHookManager : public CFuncWEvents {
  QV_DECLARE_CLASS(CHookManager, CFuncWEvents)
 public:
  static constexpr uint64_t kPollPeriod = 10'000'000;  // 100-nanosecond units

  using IdleSourceOpener = std::unique_ptr<qv::IdleTimeSource> (*)();
  // Where the source comes from; null restores the system's. Answers the one
  // before.
  static IdleSourceOpener SetIdleSourceOpener(IdleSourceOpener opener);

  void UnregisterObjectID() override;

  // The source is open (already, or now).
  bool LoadIdleSource();
  bool HasIdleSource() const { return m_pSource != nullptr; }
  // Puts the hooks in place: the source answers, the message numbers are
  // registered and the poll runs on the application's scheduler.
  bool RegisterHook();
  // True when a source was open; the hooks are gone afterwards.
  bool UnhookAndFree();

  uint32_t MouseMessage() const { return m_nMouseMessage; }
  uint32_t KeyboardMessage() const { return m_nKeyboardMessage; }

  void MPollIdleTime(DaValueList& in, DaValueList& out);

 private:
  std::unique_ptr<qv::IdleTimeSource> m_pSource;
  uint32_t m_nMouseMessage = 0;
  uint32_t m_nKeyboardMessage = 0;
  uint64_t m_nLastIdle = 0;
  std::chrono::steady_clock::time_point m_LastLookAt;
};
