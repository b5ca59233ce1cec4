/*
 * Turns a header's date text into 100-nanosecond ticks since 1601 through curl's parser; empty,
 * unreadable and pre-1970 dates alike give nullopt.
 */
#include "platform/HttpDates.h"

#include <curl/curl.h>

#include <string>

#include "platform/FileTime.h"

namespace qv {

std::optional<uint64_t> HttpDateToFileTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string date(text);
  const time_t seconds = curl_getdate(date.c_str(), nullptr);
  if (seconds < 0) return std::nullopt;
  return static_cast<uint64_t>(seconds) * 10'000'000 + kUnixEpochAsFileTime;
}

}  // namespace qv
