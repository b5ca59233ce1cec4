// Result codes of the platform layer. Failures are answered as Win32 error
// codes and HRESULTs, the codes the rest of the program reports and shows.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

using HResult = int32_t;
using Win32Code = uint32_t;

inline constexpr HResult kHrOk = 0;
inline constexpr HResult kHrFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kHrInvalidArg = static_cast<HResult>(0x80070057);

inline constexpr Win32Code kWin32InvalidParameter = 87;

// A value of 0 or below is answered unchanged; a positive one becomes
// 0x80070000 plus its low 16 bits.
HResult HResultOfWin32Code(int32_t code);

// errno as a Win32 code; an errno without a Win32 counterpart becomes
// 0x20000000 | errno.
Win32Code Win32CodeOfErrno(int error);

// The HRESULT of an errno; E_FAIL when errno holds no error.
HResult HResultOfErrno(int error);

// The message text of a Win32 code, of an HRESULT of the Win32 facility or of
// E_FAIL; false when the code has no text.
bool SystemErrorMessage(uint32_t code, std::string& text);

}  // namespace qv
