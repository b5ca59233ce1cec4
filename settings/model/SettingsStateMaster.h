// Where the profile of this run came from; only "administered" means
// something to the rest of the program.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

namespace qv {

inline constexpr int32_t kSettingsStateNoProfile = 0;
inline constexpr int32_t kSettingsStateUserProfile = 1;
inline constexpr int32_t kSettingsStateAdministered = 2;  // the profile of the all-users folder

// The first call of a run stores the state; later calls change nothing.
void SetSettingsState(int32_t state);
bool AreSettingsAdministrated();

}  // namespace qv

// The global object "C_CSettingsStateMaster".
class CSettingsStateMaster : public CStdFunc {
  QV_DECLARE_CLASS(CSettingsStateMaster, CStdFunc)
 public:
  int32_t m_nSettingsState = qv::kSettingsStateNoProfile;
};
