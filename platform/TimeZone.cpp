#include "platform/TimeZone.h"

#include <cerrno>
#include <ctime>

namespace qv {

HRESULT CurrentTimeZoneBiasSeconds(int32_t& seconds) {
  // Picks up a change of TZ, which localtime_r alone need not do.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return HResultFromErrno(errno);
  seconds = static_cast<int32_t>(-local.tm_gmtoff);
  return S_OK;
}

}  // namespace qv
