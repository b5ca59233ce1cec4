// The weekly version check: the fixed node "C_CSlnUpgradeTheirSoftware" opens
// the version-check window at start when automatic update checks are on and
// the last recorded attempt is more than a week old, or lies in the future
// (the clock was set back). The attempt is recorded in the aggregated
// configuration store.
#pragma once

#include <cstdint>

#include "engine/solution/SlnBase.h"
#include "framework/containers/UnivMap.h"

inline constexpr CID C_CVersionCheckHandle("C_CVersionCheckHandle");
inline constexpr CID MM_FILETIME_LastAttempt("MM_FILETIME_LastAttempt");

// 7 days in 100-nanosecond units.
inline constexpr uint64_t kVersionCheckInterval = 6'048'000'000'000ULL;

// The record of the last attempt: "MM_FILETIME_LastAttempt", a UTC FILETIME.
class CLastUpdateAttempt : public CUnivMap {
  QV_DECLARE_CLASS(CLastUpdateAttempt, CUnivMap)
};

class CSlnUpgradeTheirSoftware : public CSlnBase {
  QV_DECLARE_CLASS(CSlnUpgradeTheirSoftware, CSlnBase)
 public:
  // Idles, then checks whether the window is due.
  void ActivateSolution() override;

 private:
  void CheckForNewVersion();
};
