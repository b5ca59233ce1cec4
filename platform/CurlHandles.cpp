/*
 * Makes easy handles, starting libcurl once before the first, even when threads race.
 */
#include "platform/CurlHandles.h"

#include <mutex>

namespace qv {

CurlEasy NewCurlEasy() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlEasy(curl_easy_init());
}

}  // namespace qv
