// The time zone of this computer.
#pragma once

#include <cstdint>

#include "platform/ErrorCodes.h"

namespace qv {

// The seconds to add to local time to get UTC at this moment, daylight saving
// time included: -3600 in Central European winter, 18000 in New York winter.
HRESULT CurrentTimeZoneBiasSeconds(int32_t& seconds);

}  // namespace qv
