// CTimeObserver and CGroupTimeObserver: bursts of change notifications folded
// into few calls. An owner restarts its observer on every change; the observer
// calls the owner's method at once, then at most once more per delay (half a
// second) while restarts keep coming. The group form collects 16-byte IDs and
// calls the owner once per collected ID. User-interface thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "framework/core/StdFunc.h"

inline constexpr CID M_ScheduleEvent("M_ScheduleEvent");

// Raised around work whose notifications must not wait (changed atomically by
// any thread); while it is above 0 every restart notifies at once.
inline std::atomic<int32_t> ImmediateNotifyCount{0};

class CTimeObserver : public CStdFunc {
  QV_DECLARE_CLASS(CTimeObserver, CStdFunc)
 public:
  static constexpr uint64_t kDefaultDelay = 5'000'000;  // 100-nanosecond units

  ~CTimeObserver() override;

  // 1; 0 (with a General Error) when the timer callback cannot be made.
  int Initialize(CFunc* owner, const CID& method);
  int Restart();

  bool IsPending() const { return m_bPending != 0; }

 protected:
  // The call to the owner.
  virtual void Notify();

  CWPtr m_wpOwner;
  CID m_cidMethod = NullCID;

 private:
  void Schedule();
  void OnTimer();

  int32_t m_bPending = 0;
  int32_t m_bRearm = 0;
  CSPtr m_spTimerCallback;
  uint64_t m_nDelay = kDefaultDelay;
};

class CGroupTimeObserver : public CTimeObserver {
  QV_DECLARE_CLASS(CGroupTimeObserver, CTimeObserver)
 public:
  // Marks the ID (adding it when new) and restarts; 1.
  int AddID(const CID& id);

 protected:
  // The owner once per marked ID, in the IDs' order, with "PR_Item" = the ID.
  void Notify() override;

 private:
  // The ID read as one 128-bit little-endian number.
  struct IdOrder {
    bool operator()(const CID& a, const CID& b) const {
      return a.Word(1) != b.Word(1) ? a.Word(1) < b.Word(1) : a.Word(0) < b.Word(0);
    }
  };
  std::map<CID, bool, IdOrder> m_Entries;  // ID → marked
};
