#include <gtest/gtest.h>

#include <ctime>

#include "platform/TimeZone.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"

namespace qv {
namespace {

// "+0530" from `date +%z` as the seconds to add to local time to get UTC.
int32_t BiasFromOffset(const std::string& offset) {
  const int hours = std::stoi(offset.substr(1, 2));
  const int minutes = std::stoi(offset.substr(3, 2));
  const int seconds = hours * 3600 + minutes * 60;
  return offset[0] == '-' ? seconds : -seconds;
}

TEST(TimeZone, BiasIsUtcMinusLocalTime) {
  struct Case {
    const char* zone;
    int32_t bias;
  } cases[] = {
      {"UTC0", 0}, {"EST5", 18000}, {"IST-5:30", -19800}, {"NPT-5:45", -20700}, {"XYZ+3:30", 12600},
  };
  for (const auto& c : cases) {
    const test::ScopedEnvironment zone("TZ", c.zone);
    tzset();
    int32_t bias = 1;
    ASSERT_EQ(CurrentTimeZoneBiasSeconds(bias), S_OK) << c.zone;
    EXPECT_EQ(bias, c.bias) << c.zone;
    EXPECT_EQ(bias, BiasFromOffset(test::ToolOutput("date +%z"))) << c.zone;
  }
  tzset();
}

// Daylight time is in force all year in this zone rule, so the daylight shift
// always counts.
TEST(TimeZone, DaylightTimeIsIncluded) {
  const test::ScopedEnvironment zone("TZ", "CET-1CEST,J1/0,J365/25");
  tzset();
  int32_t bias = 0;
  ASSERT_EQ(CurrentTimeZoneBiasSeconds(bias), S_OK);
  EXPECT_EQ(bias, -7200);
  EXPECT_EQ(bias, BiasFromOffset(test::ToolOutput("date +%z")));
}

}  // namespace
}  // namespace qv
