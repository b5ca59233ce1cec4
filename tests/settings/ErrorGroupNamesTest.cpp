/*
 * Checks that error group names turn into numbers and back, and which text keys belong to a group,
 * including the fallback to group 0 for bad input.
 */
#include <gtest/gtest.h>

#include "settings/model/ErrorGroupNames.h"

namespace {

TEST(ErrorGroups, OnlyGroupNamesUpToSixteenHaveANumber) {
  struct Case {
    const char* name;
    int32_t group;
  };
  // Leading zeros do not count, so 05 gives 5 and a long run of zeros before 12 gives 12, while 17
  // and a twenty-digit number give 0 instead of a wrapped value.
  for (const Case& c :
       {Case{"error_group_16", 16}, Case{"error_group_17", 0}, Case{"error_group_05", 5},
        Case{"error_group_0", 0}, Case{"error_5", 0}, Case{"error_group_x", 0},
        Case{"error_group_", 0}, Case{"", 0}, Case{"error_group_1x", 0}, Case{"xerror_group_3", 0},
        Case{"error_group_99999999999999999999", 0},
        Case{"error_group_0000000000000000000000012", 12}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseErrorGroupNumber(c.name), c.group);
  }
}

TEST(ErrorGroups, NamesAndKeysOfTheGroups) {
  EXPECT_EQ(MakeErrorGroupName(0), "error_group_0");
  EXPECT_EQ(MakeErrorGroupName(13), "error_group_13");
  EXPECT_EQ(MakeErrorGroupName(42), "error_group_0");
  EXPECT_EQ(qv::ErrorGroupCaptionKey(1), CID("eh_file_not_found"));
  EXPECT_EQ(qv::ErrorGroupDescriptionKey(13), CID("e_access_denied"));
  EXPECT_EQ(qv::ErrorGroupCaptionKey(0), CID("eh_unspecified_group"));
  EXPECT_EQ(qv::ErrorGroupDescriptionKey(17), CID("e_unspecified_group"));
}

}  // namespace
