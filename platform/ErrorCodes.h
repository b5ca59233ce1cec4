// Win32 error codes and HRESULTs are the program's internal error codes; errno
// values are translated into them where a system call fails.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// An errno value without a Win32 counterpart is kept as this flag | errno.
inline constexpr uint32_t kErrnoCodeFlag = 0x20000000;

uint32_t Win32ErrorFromErrno(int error);

// 0x80070000 | the low 16 bits for a positive code; zero and values that are
// already HRESULTs (top bit set) are answered unchanged.
int32_t HResultFromWin32(uint32_t code);

// The system's text of a Win32 code, of its HRESULT form or of a kept errno
// value; empty when there is none.
std::string SystemErrorText(uint32_t code);

}  // namespace qv
