/*
 * Compares locale functions with the system's own tools, run under the same LC_ALL or TZ value.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "framework/system/SystemLocale.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Programs.h"

namespace {

using qv::test::ScopedEnvironment;
using qv::test::ToolOutput;

bool LocaleInstalled(const std::string& name) {
  // The redirections capture stderr and drop stdout, so a warning about an unknown locale makes
  // the output non-empty.
  return ToolOutput("LC_ALL=" + name + " locale 2>&1 >/dev/null").empty();
}

TEST(SystemLocale, NumbersAndTimesAsTheLocaleWritesThem) {
  for (const char* locale : {"C", "de_DE.UTF-8", "en_US.UTF-8"}) {
    if (!LocaleInstalled(locale)) GTEST_SKIP() << locale << " is not installed";
    const ScopedEnvironment all("LC_ALL", locale);
    std::string text;
    ASSERT_EQ(FormatNumberGrouped(-1234567, text), qv::S_OK);
    EXPECT_EQ(text, ToolOutput("/usr/bin/printf \"%'d\" -1234567")) << locale;
    ASSERT_EQ(SystemTimeToLocalText(qv::CalendarTime{2024, 11, 28, 9, 5, 59}, text), qv::S_OK);
    const std::string date = ToolOutput("date -d '2024-11-28 09:05:59' +%x");
    EXPECT_EQ(text.substr(0, date.size() + 1), date + " ") << locale;
    // Only the seconds of 2024-11-28 09:05:59 contain "59", so finding it would mean they were
    // printed.
    EXPECT_EQ(text.find("59"), std::string::npos) << text;
  }
  const ScopedEnvironment missing("LC_ALL", "xx_NOWHERE.UTF-8");
  std::string text;
  EXPECT_TRUE(qv::Failed(FormatNumberGrouped(1, text)));
}

TEST(SystemLocale, BiasIsUtcMinusLocalTimeInSeconds) {
  for (const char* zone : {"UTC0", "EST5", "IST-5:30", "CET-1CEST,J1/0,J365/25"}) {
    const ScopedEnvironment tz("TZ", zone);
    tzset();
    const std::string offset = ToolOutput("date +%z");
    // "-0500" gives (5 * 60 + 0) * 60 = 18000. West of UTC the bias is positive, so EST5 expects
    // 18000 and "+0530" expects -19800.
    const int east = (std::stoi(offset.substr(1, 2)) * 60 + std::stoi(offset.substr(3, 2))) * 60;
    int32_t bias = 1;
    ASSERT_EQ(GetTimeZoneBiasSeconds(bias), qv::S_OK) << zone;
    EXPECT_EQ(bias, offset[0] == '-' ? east : -east) << zone;
  }
  // TZ is restored by now; this makes the C library reread it.
  tzset();
}

}  // namespace
