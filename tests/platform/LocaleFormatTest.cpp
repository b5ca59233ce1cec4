/*
 * Numbers and dates are formatted under different locale variables and compared with fixed texts
 * or with the output of the system's own tools. The variables are set for the length of a scope,
 * and the tools are run inside it so that they follow the same locale. Tests that need a locale
 * the machine lacks are skipped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/LocaleFormat.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"

namespace qv {
namespace {

using test::ScopedEnvironment;

// The `locale` tool complains on its error stream about a locale it cannot set. The order of the
// redirections matters: errors go to the captured output first, and only then is the normal output
// thrown away, so an empty text means no complaint.
bool LocaleInstalled(const std::string& name) {
  return test::ToolOutput("LC_ALL=" + name + " locale 2>&1 >/dev/null").empty();
}

TEST(LocaleFormat, IntegersAreGroupedAsTheLocaleGroupsThem) {
  for (const char* locale : {"C", "de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8"}) {
    if (!LocaleInstalled(locale)) GTEST_SKIP() << locale << " is not installed";
    const ScopedEnvironment all("LC_ALL", locale);
    for (const int64_t value :
         {INT64_C(0), INT64_C(999), INT64_C(1000), INT64_C(-1234567), INT64_C(987654321012)}) {
      std::string text;
      ASSERT_EQ(FormatGroupedInteger(value, text), S_OK);
      // The full path avoids a printf built into the shell. The ' flag asks for the locale's
      // grouping, which in "C" is none at all.
      EXPECT_EQ(text, test::ToolOutput("/usr/bin/printf \"%'d\" " + std::to_string(value)))
          << locale;
    }
  }
}

TEST(LocaleFormat, OnlyTheFirstGroupSizeIsUsed) {
  if (!LocaleInstalled("en_IN.UTF-8")) GTEST_SKIP() << "en_IN.UTF-8 is not installed";
  const ScopedEnvironment all("LC_ALL", "en_IN.UTF-8");
  std::string text;
  ASSERT_EQ(FormatGroupedInteger(-1234567, text), S_OK);
  // Indian grouping would give -12,34,567, with groups of two after the first three digits. The
  // function repeats the first size, three, instead.
  EXPECT_EQ(text, "-1,234,567");
  // INT64_MIN has no positive counterpart in 64 bits, so its digits cannot be had by plain
  // negation.
  ASSERT_EQ(FormatGroupedInteger(INT64_MIN, text), S_OK);
  EXPECT_EQ(text, "-9,223,372,036,854,775,808");
}

TEST(LocaleFormat, DatesAndTimesWithoutSeconds) {
  struct Case {
    const char* locale;
    const char* text;
  } cases[] = {
      {"C", "03/05/24 14:07"},
      {"de_DE.UTF-8", "05.03.2024 14:07"},
      {"en_US.UTF-8", "03/05/2024 02:07 PM"},
      {"en_IN.UTF-8", "05/03/24 02:07 PM"},
      {"ja_JP.UTF-8", "2024年03月05日 14時07分"},
  };
  // The 9 seconds are there to show that they are left out of every text.
  const CalendarTime time{2024, 3, 5, 14, 7, 9};
  for (const auto& c : cases) {
    if (!LocaleInstalled(c.locale)) GTEST_SKIP() << c.locale << " is not installed";
    const ScopedEnvironment all("LC_ALL", c.locale);
    std::string text;
    ASSERT_EQ(FormatShortDateTime(time, text), S_OK) << c.locale;
    EXPECT_EQ(text, c.text) << c.locale;
    const std::string date = test::ToolOutput("date -d '2024-03-05 14:07:09' +%x");
    // The tool prints only the date, so just that many leading bytes are compared.
    EXPECT_EQ(text.substr(0, date.size()), date) << c.locale;
  }
}

// The opened locale is kept between calls; each call still follows the
// variables as they are then, the category's own one included.
TEST(LocaleFormat, EachCallFollowsTheCategoryVariable) {
  for (const char* locale : {"de_DE.UTF-8", "en_US.UTF-8"})
    if (!LocaleInstalled(locale)) GTEST_SKIP() << locale << " is not installed";
  // LC_ALL outranks LC_TIME, which outranks LANG. It has to be unset for the changes of LC_TIME
  // below to have any effect.
  const ScopedEnvironment all("LC_ALL", std::nullopt);
  const ScopedEnvironment language("LANG", "C");
  ScopedEnvironment category("LC_TIME", "de_DE.UTF-8");
  const CalendarTime time{2024, 3, 5, 14, 7, 9};
  std::string text;
  ASSERT_EQ(FormatShortDateTime(time, text), S_OK);
  EXPECT_EQ(text, "05.03.2024 14:07");
  category.Set("en_US.UTF-8");
  ASSERT_EQ(FormatShortDateTime(time, text), S_OK);
  EXPECT_EQ(text, "03/05/2024 02:07 PM");
  category.Set(std::nullopt);
  ASSERT_EQ(FormatShortDateTime(time, text), S_OK);
  // With LC_TIME gone too, LANG decides, and the text takes the form of "C".
  EXPECT_EQ(text, "03/05/24 14:07");
  category.Set("xx_NOWHERE.UTF-8");
  EXPECT_NE(FormatShortDateTime(time, text), S_OK);
}

TEST(LocaleFormat, InvalidTimesAndLocalesFail) {
  const ScopedEnvironment all("LC_ALL", "C");
  std::string text;
  for (const CalendarTime& time :
       {CalendarTime{2023, 2, 29, 0, 0, 0}, CalendarTime{2024, 13, 1, 0, 0, 0},
        CalendarTime{2024, 1, 0, 0, 0, 0}, CalendarTime{2024, 1, 1, 24, 0, 0},
        CalendarTime{2024, 1, 1, 0, 60, 0}}) {
    EXPECT_EQ(FormatShortDateTime(time, text), E_INVALIDARG) << time.month << "/" << time.day;
  }
  // The same day that fails for 2023 is accepted in the leap year 2024.
  EXPECT_EQ(FormatShortDateTime(CalendarTime{2024, 2, 29, 0, 0, 0}, text), S_OK);
  const ScopedEnvironment missing("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_NE(FormatGroupedInteger(1, text), S_OK);
}

}  // namespace
}  // namespace qv
