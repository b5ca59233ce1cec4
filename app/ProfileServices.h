// What the application's own services ask of the profile runner and the
// profile window: the solution tree's root and the profile node (to subscribe
// to), the pause switch, the profile's general status, and the profile
// window. By default the root and the profile node are looked up by class
// key and answer the pause switch and the status; there is no profile window
// until the windows install services of their own.
#pragma once

#include <cstdint>

#include "engine/solution/SlnRoot.h"
#include "framework/core/Func.h"

namespace qv {

class IProfileServices {
 public:
  virtual ~IProfileServices() = default;
  // Null when there is none.
  virtual CFunc* SolutionRoot() = 0;
  // The profile runner, found below the root; null when there is none.
  virtual CFunc* ProfileNode() = 0;
  virtual bool IsProfilePaused() = 0;
  // 0 to 8; also 0 without a profile.
  virtual int32_t ProfileGeneralStatus() = 0;
  virtual bool IsProfileWindowOpen() = 0;
  // Opens the profile window or brings it to the top.
  virtual void ShowProfile() = 0;
};

// Null restores the look-ups by class key. Answers the services installed before.
IProfileServices* SetProfileServices(IProfileServices* services);
IProfileServices& ProfileServices();

}  // namespace qv
