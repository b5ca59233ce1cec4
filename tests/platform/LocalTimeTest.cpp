/*
 * Date order and separators are derived from strftime-style formats, first from given texts and
 * then from the C locale. A last test feeds impossible calendar times to the conversion into file
 * times, which must refuse them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/LocalTime.h"
#include "tests/support/ScopedEnvironment.h"

TEST(LocalTime, DateConventionsFromLocaleFormats) {
  // Order 0 is month first, 1 day first and 2 year first. The separator is the text between the
  // first fields, which may take several bytes, as in the Japanese-style row.
  const struct {
    const char* dateFormat;
    const char* timeFormat;
    int order;
    const char* dateSeparator;
    const char* timeSeparator;
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", 0, "/", ":"},
      {"%d.%m.%Y", "%H:%M:%S", 1, ".", ":"},
      {"%Y-%m-%d", "%T", 2, "-", ":"},
      {"%D", "%r", 0, "/", "."},  // no fields in the time format: the default stays
      {"%F", "%Hh%M", 2, "-", "h"},
      {"%-d/%-m/%Y", "%I:%M:%S %p", 1, "/", ":"},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M\xE5\x88\x86", 2,
       "\xE5\xB9\xB4", "\xE6\x99\x82"},
      {"%e %B %Y", "%H:%M", 1, " ", ":"},
      {"%d%m%Y", "%H%M", 1, ".", "."},  // no separators: the defaults stay
  };
  for (const auto& c : cases) {
    // The order starts at 7, which no row expects, so an order left unset would show. The dots are
    // what must remain where a format offers no separator.
    qv::DateConventions conventions{7, ".", "."};
    qv::DateConventionsFromFormats(c.dateFormat, c.timeFormat, conventions);
    EXPECT_EQ(conventions.dateOrder, c.order) << c.dateFormat;
    EXPECT_EQ(conventions.dateSeparator, c.dateSeparator) << c.dateFormat;
    EXPECT_EQ(conventions.timeSeparator, c.timeSeparator) << c.timeFormat;
  }
}

TEST(LocalTime, ConventionsOfTheCLocale) {
  const qv::test::ScopedEnvironment all("LC_ALL", "C");
  qv::DateConventions conventions;
  qv::ReadLocaleDateConventions(conventions);
  EXPECT_EQ(conventions.dateOrder, 0);
  EXPECT_EQ(conventions.dateSeparator, "/");
  EXPECT_EQ(conventions.timeSeparator, ":");
}

TEST(LocalTime, InvalidCalendarTimesHaveNoFileTime) {
  // Most rows are one step outside a range: February 29 in a common year, hour 24, minute 60, and
  // the day before file times begin on January 1, 1601.
  const qv::CalendarTime cases[] = {
      {2023, 2, 29, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
      {2024, 4, 31, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
      {1600, 12, 31, 0, 0, 0, 0}, {30828, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 1000},
  };
  for (const auto& c : cases) {
    uint64_t fileTime = 0;
    EXPECT_FALSE(qv::LocalCalendarToFileTime(c, fileTime))
        << c.year << "-" << c.month << "-" << c.day;
  }
}
