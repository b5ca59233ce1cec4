// The service itself, run in the foreground by the service manager with the
// word "service": it serves requests and fires events until SIGTERM.
#pragma once

#include <cstdint>

namespace qv {

// 0 after a clean stop; 1 when the service could not start.
uint32_t RunService();

}  // namespace qv
