// The result of a call the system refused for want of rights,
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), as many suites expect it.
#pragma once

#include "platform/Com.h"

namespace qv::test {

inline constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);

}  // namespace qv::test
