// A 32-bit identifier of this computer, which the storage lock records carry.
// Results are HRESULTs: 0 for success.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Com.h"
#include "platform/MachineId.h"

// The serial of the folder's file system; when that is 0, the serial of the
// file system that holds the first entry of the folder; E_FAIL when neither.
qv::HRESULT GetVolumeSerial(std::string_view folder, uint32_t& serial);

// The serial of the application drive's file system when it lies in 2 to
// FFFFFFFE (hexadecimal); otherwise the first six bytes of the machine id
// folded by FoldMachineId, and E_FAIL (identifier 0) without one. The
// failure of GetAppDriveRoot is answered as it is.
qv::HRESULT GetAdapterAddress(uint32_t& identifier);

// b0 × 2^20 + b1 × 2^16 + b2 × 2^12 + b3 × 2^8 + b4 × 2^4 + b5 in 32-bit
// arithmetic: overlapping sums, as other computers reading the lock expect.
uint32_t FoldMachineId(const qv::MachineId& bytes);
