/*
 * Date texts of HTTP are turned into file times and compared with one known moment.
 */
#include <gtest/gtest.h>

#include "platform/FileTime.h"
#include "platform/HttpDates.h"

namespace qv {
namespace {

// 2010-05-03 08:05:09 UTC as a file time.
constexpr uint64_t kMay2010 = uint64_t{1272873909} * 10'000'000 + kUnixEpochAsFileTime;

TEST(HttpDates, EveryFormTheProtocolAllowsIsReadAndAnythingElseIsNone) {
  // All three forms name the same second, the two-digit year 10 being read as 2010. An empty text
  // gives no time rather than zero.
  const struct {
    const char* text;
    std::optional<uint64_t> time;
  } rows[] = {
      {"Mon, 03 May 2010 08:05:09 GMT", kMay2010},
      {"Monday, 03-May-10 08:05:09 GMT", kMay2010},
      {"Mon May  3 08:05:09 2010", kMay2010},
      {"", std::nullopt},
      {"not a date", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(HttpDateToFileTime(row.text), row.time) << row.text;
}

}  // namespace
}  // namespace qv
