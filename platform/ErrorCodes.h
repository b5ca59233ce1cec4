// Win32 error codes and HRESULTs are the program's internal error codes; errno
// values are translated into them where a system call fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"

namespace qv {

using Win32Code = uint32_t;

// An errno value without a Win32 counterpart is kept as this flag | errno.
inline constexpr Win32Code kErrnoCodeFlag = 0x20000000;

inline constexpr Win32Code kWin32AccessDenied = 5;
inline constexpr Win32Code kWin32SharingViolation = 32;
inline constexpr Win32Code kWin32NotSupported = 50;
inline constexpr Win32Code kWin32InvalidParameter = 87;

Win32Code Win32ErrorFromErrno(int error);

// 0x80070000 | the low 16 bits for a positive code; zero and values that are
// already HRESULTs (top bit set) are answered unchanged.
HRESULT HResultFromWin32(Win32Code code);

// The Win32 code an HRESULT carries in its low 16 bits.
inline constexpr Win32Code Win32CodeOf(HRESULT result) {
  return static_cast<Win32Code>(result) & 0xFFFF;
}

// The HRESULT of an errno; E_FAIL when errno holds no error.
HRESULT HResultFromErrno(int error);

// Whether the low 16 bits name something that is not there: invalid
// function, file or path not found, bad network path, network busy, no device.
bool MeansMissingFileOrDevice(HRESULT result);

// The system's text of a Win32 code, of its HRESULT form, of a kept errno value
// or of E_FAIL; empty when there is none.
std::string SystemErrorText(uint32_t code);

}  // namespace qv
