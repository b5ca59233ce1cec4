// The identity of this computer.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ErrorCodes.h"

namespace qv {

using MachineId = std::array<uint8_t, 16>;

// The 16 bytes of the machine id that the system keeps in /etc/machine-id
// (or, on systems without it, /var/lib/dbus/machine-id).
HRESULT ReadMachineId(MachineId& id);

}  // namespace qv
