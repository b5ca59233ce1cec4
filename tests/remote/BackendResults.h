// The results the remote backends answer, as their tests expect them.
#pragma once

#include "platform/Com.h"

namespace qv::test {

// HRESULT_FROM_WIN32(ERROR_UNEXP_NET_ERR): the client failed to reach the server.
inline constexpr HRESULT kNetworkError = static_cast<HRESULT>(0x8007003B);

}  // namespace qv::test
