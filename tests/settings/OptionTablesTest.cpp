/*
 * Checks the fixed option tables of the application, the jobs and the trees against general rules
 * and against samples copied by hand. The general tests loop over AllTables and look at counts,
 * page order, unique names and the form of the defaults. ExpectRecords then compares chosen
 * positions field by field, and the remaining tests check relations inside a table or between two
 * of them. Many checks go by position: inserting a record means updating the counts, the sample
 * indexes and the offsets 27 and 81 of the notification comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Format.h"
#include "settings/model/AppOptionTable.h"
#include "settings/model/JobOptionTable.h"
#include "settings/model/TreeOptionTable.h"

namespace qv {
namespace {

using Table = std::span<const COptionRecord>;

// The count and page limits are written out as numbers rather than derived from the table, so that
// a lost or added record makes a test fail.
struct NamedTable {
  const char* label;
  Table records;
  size_t count;
  int32_t firstPage;
  int32_t lastPage;
};

// The spans only refer to the records, so the tables must outlive the returned vector.
std::vector<NamedTable> AllTables() {
  return {{"application", AppOptionRecords(), 40, 1, 4},
          {"job", JobOptionRecords(), 95, 0, 6},
          {"tree", TreeOptionRecords(), 1, 0, 0}};
}

// Compares the text exactly, so names that differ in case are different records. The result points
// into the table and is null when nothing matches. A record's name must not be null, because the
// comparison reads it as a string.
const COptionRecord* FindRecord(Table table, std::string_view name) {
  for (const COptionRecord& record : table)
    if (name == record.name) return &record;
  return nullptr;
}

// Turns the nullptr of an expected record into NullCID, the value a record without a key holds.
CID KeyOrNull(const char* text) { return text ? CID(text) : NullCID; }

// One leading minus is dropped and at least one digit must remain: "-7" passes, while "-", "+5"
// and the empty text fail. The size of the number is not checked.
bool IsDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects 32 upper-case hexadecimal digits, which is two 64-bit words of 16 digits each.
// Lower-case digits fail.
bool IsKeyText(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

TEST(OptionTablesTest, CountsAndPageRanges) {
  for (const NamedTable& table : AllTables()) {
    SCOPED_TRACE(table.label);
    // An assertion, because front() and back() below are undefined on an empty span. The expected
    // counts are above zero, so an equal size also proves that there is a first record.
    ASSERT_EQ(table.records.size(), table.count);
    // Starting at the first allowed page lets one comparison check two things: no page lies below
    // the range, and pages don't go down from one record to the next.
    int32_t previousPage = table.firstPage;
    for (const COptionRecord& record : table.records) {
      EXPECT_GE(record.page, previousPage) << record.name;
      EXPECT_LE(record.page, table.lastPage) << record.name;
      previousPage = record.page;
    }
    EXPECT_EQ(table.records.front().page, table.firstPage);
    EXPECT_EQ(table.records.back().page, table.lastPage);
  }
}

TEST(OptionTablesTest, NamesAndTheirKeysAreUniquePerTable) {
  for (const NamedTable& table : AllTables()) {
    SCOPED_TRACE(table.label);
    std::set<std::string> names;
    // Keys are made from the names, so they are checked separately: two different names that gave
    // the same key would pass the name check. Both words take part in the comparison.
    std::set<std::pair<uint64_t, uint64_t>> keys;
    for (const COptionRecord& record : table.records) {
      // Must stop here on a null name, since the next line builds a std::string from it.
      ASSERT_NE(record.name, nullptr);
      EXPECT_TRUE(names.insert(record.name).second) << record.name;
      const CID key(record.name);
      EXPECT_TRUE(keys.insert({key.Word(0), key.Word(1)}).second) << record.name;
    }
  }
}

// Integer and choice nodes need a decimal default and key nodes a key text, while plain nodes may
// have any default, even an empty one. Another node class ends in the last branch and fails, so
// introducing one in a table means adding its rule here.
TEST(OptionTablesTest, DefaultsHaveTheirNodeClassTextForm) {
  for (const NamedTable& table : AllTables()) {
    SCOPED_TRACE(table.label);
    for (const COptionRecord& record : table.records) {
      ASSERT_NE(record.defaultValue, nullptr) << record.name;
      if (record.nodeClass == C_CIntOptionNode || record.nodeClass == C_CCVRTOptionNode)
        EXPECT_TRUE(IsDecimal(record.defaultValue))
            << record.name << " \"" << record.defaultValue << '"';
      else if (record.nodeClass == C_CIDOptionNode)
        EXPECT_TRUE(IsKeyText(record.defaultValue))
            << record.name << " \"" << record.defaultValue << '"';
      else
        EXPECT_EQ(record.nodeClass, C_COptionNode) << record.name;
    }
  }
}

// Values copied by hand, keys as texts (nullptr: no key).
struct ExpectedRecord {
  // The position in the table, so a sample pins the order of the records as well as their content.
  size_t index;
  const char* name;
  CID nodeClass;
  int32_t nodeType;
  const char* captionKey;
  const char* descriptionKey;
  const char* defaultValue;
  int32_t page;
};

// A failed assertion in here returns from this helper only: the remaining samples are skipped, but
// the calling test goes on.
void ExpectRecords(Table table, const std::vector<ExpectedRecord>& expected) {
  for (const ExpectedRecord& want : expected) {
    SCOPED_TRACE(want.name);
    // The span's index operator doesn't check its bounds, so a table that is too short has to be
    // caught first.
    ASSERT_LT(want.index, table.size());
    const COptionRecord& got = table[want.index];
    // Compares the characters; a plain comparison of the two pointers would compare addresses.
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(got.nodeClass, want.nodeClass);
    EXPECT_EQ(got.nodeType, want.nodeType);
    EXPECT_EQ(got.captionKey, KeyOrNull(want.captionKey));
    EXPECT_EQ(got.descriptionKey, KeyOrNull(want.descriptionKey));
    EXPECT_STREQ(got.defaultValue, want.defaultValue);
    EXPECT_EQ(got.page, want.page);
  }
}

// The samples take in both ends of the table, 0 and 39, and both sides of two page changes: 4 and
// 5 for page 2, 25 and 26 for page 4.
TEST(OptionTablesTest, ApplicationRecords) {
  ExpectRecords(AppOptionRecords(),
                {
                    {0, "Culture", C_COptionNode, 90, "option_language", "o_des_language", "en", 1},
                    {4, "DefaultBrowser", C_CIntOptionNode, 80, "option_default_browser",
                     "o_des_option_default_browser", "1", 1},
                    {5, "Presentation_form", C_COptionNode, 14, "presentation_page",
                     "o_des_presentation_page", "", 2},
                    {7, "ItemsPerPage", C_CIntOptionNode, 40, "items_per_page", nullptr, "15", 2},
                    {13, "Skin", C_COptionNode, 90, "option_skin", "o_des_skin", "default", 2},
                    {14, "ShowToolBarInProfile", C_CIntOptionNode, 90, "option_toolbar",
                     "o_des_toolbar", "0", 2},
                    {18, "ToolbarCollection", C_COptionNode, 0, nullptr, nullptr, "", 2},
                    {21, "ShowEventsInProfile", C_CIntOptionNode, 81, "option_show_events",
                     "o_des_option_show_events", "1", 3},
                    {25, "SeverityEvents", C_CIntOptionNode, 60, "option_severity_events",
                     "o_des_option_severity_events", "2000", 3},
                    {26, "Notification_form", C_COptionNode, 14, "notification_page",
                     "o_des_notification_page", "", 4},
                    {32, "BeforeSync_man", C_COptionNode, 40, nullptr, nullptr, "", 4},
                    {39, "ErrorSync_aut", C_COptionNode, 40, nullptr, nullptr, "", 4},
                });
}

// There is a sample from each of the pages 0 to 6 and for each of the four node classes the tables
// use. WTS_button_scheduler shows that a default of "0" doesn't imply an integer node.
TEST(OptionTablesTest, JobRecords) {
  ExpectRecords(
      JobOptionRecords(),
      {
          {0, "collection_state", C_CIntOptionNode, 0, nullptr, nullptr, "896", 0},
          {1, "rename_btn", C_COptionNode, 50, "button_change", nullptr, "", 0},
          {6, "winner_tree_id", C_CIDOptionNode, 90, "option_winner_tree_id",
           "o_des_winner_tree_id", "4F49544345524944584952424D4F5F4E", 1},
          {12, "every_time_period_scheduler_list", C_CCVRTOptionNode, 90,
           "every_time_period_scheduler_period", nullptr, "30", 2},
          {21, "WTS_button_scheduler", C_COptionNode, 50, "WTS_button_scheduler", nullptr, "0", 2},
          {23, "PermitionFilter", C_COptionNode, 64, "option_permition_filter",
           "o_des_permition_filter", "0", 3},
          {29, "delete_to_quelvar_location", C_CIntOptionNode, 70,
           "option_to_quelvar_location_delete", "o_des_to_quelvar_location_delete", "2", 4},
          {30, "delete_to_user_location", C_CIntOptionNode, 72, "option_to_user_location_delete",
           "o_des_to_user_location_delete", "3", 4},
          {38, "clean_delete_date_value", C_CIntOptionNode, 41, nullptr, nullptr, "30", 4},
          {57, "warning_important_file", C_CIntOptionNode, 16, "option_questionable_file_warning",
           "o_des_questionable_file_warning", "0", 5},
          {70, "error_group_0", C_CIntOptionNode, 16, "eh_unspecified_group", "e_unspecified_group",
           "0", 5},
          {72, "aut", C_CCVRTOptionNode, 90, nullptr, nullptr, "3", 5},
          {79, "max_timeout_lock", C_CIntOptionNode, 40, "option_max_lock", "o_des_max_lock", "600",
           5},
          {80, "custom_action_form", C_COptionNode, 30, "job_notification_page",
           "o_des_notification_page", "", 6},
          {85, "Use_global_action", C_CIntOptionNode, 81, "option_use_global_custom_actions",
           "o_des_use_global_custom_actions", "1", 6},
          {94, "ErrorSync_aut", C_COptionNode, 40, nullptr, nullptr, "", 6},
      });
}

// The table has a single record, so this sample covers it completely.
TEST(OptionTablesTest, TreeRecord) {
  ExpectRecords(TreeOptionRecords(),
                {{0, "AlwaysWinner", C_CIntOptionNode, 0, nullptr, nullptr, "0", 0}});
}

// Comparing two conditions for equality checks both directions: a page node must stand at the
// start of a page and nowhere else. Application record 5 is on page 2 right after record 4 on page
// 1, so it must be a page node, while record 7, also on page 2, must not be one.
TEST(OptionTablesTest, EachPageStartsWithItsPageNode) {
  struct Case {
    Table table;
    // The pages before this one have no page node: page 1 of the application table and page 0 of
    // the job table.
    int32_t firstPagedPage;
    int32_t pageNodeType;
  };
  for (const Case& c : {Case{AppOptionRecords(), 2, kNodeTypeAppPage},
                        Case{JobOptionRecords(), 1, kNodeTypeJobPage}}) {
    // Lies below the page numbers in use, so the first record counts as a change of page.
    int32_t previousPage = -1;
    for (const COptionRecord& record : c.table) {
      const bool startsPage = record.page != previousPage && record.page >= c.firstPagedPage;
      EXPECT_EQ(record.nodeType == c.pageNodeType, startsPage) << record.name;
      previousPage = record.page;
    }
  }
}

TEST(OptionTablesTest, ToolbarChoicesAndBeforeCommandsNamePlainNodes) {
  // Their members hold integer nodes; the record's class is left as it is,
  // since the nodes of a class's own table are never created from it.
  struct Case {
    Table table;
    const char* name;
    const char* defaultValue;
  };
  for (const Case& c : {Case{AppOptionRecords(), "DoNotShowToolBar", "0"},
                        Case{AppOptionRecords(), "ShowSmallToolBarIcon", "1"},
                        Case{AppOptionRecords(), "ShowLargeToolBarIcon", "2"},
                        Case{AppOptionRecords(), "BeforeSync_man", ""},
                        Case{AppOptionRecords(), "BeforeSync_aut", ""},
                        Case{JobOptionRecords(), "BeforeSync_man", ""},
                        Case{JobOptionRecords(), "BeforeSync_aut", ""}}) {
    // Looked up by name, so these checks keep working when records move.
    const COptionRecord* record = FindRecord(c.table, c.name);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->nodeClass, C_COptionNode) << c.name;
    EXPECT_STREQ(record->defaultValue, c.defaultValue) << c.name;
  }
}

// A key made from some text, even an unused one, would fail here: the fields must hold NullCID
// itself.
TEST(OptionTablesTest, RecordsWithoutCaptionOrDescription) {
  for (const char* name :
       {"ToolbarCollection", "Empty_mode_definition", "BeforeSync_man", "BeforeSync_aut",
        "AfterSync_man", "AfterSync_aut", "ErrorSync_man", "ErrorSync_aut"}) {
    const COptionRecord* record = FindRecord(AppOptionRecords(), name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->captionKey, NullCID) << name;
    EXPECT_EQ(record->descriptionKey, NullCID) << name;
  }
}

// Ties the literal default to the constant, word 0 first and then word 1. If the key changes and
// the text in the table doesn't, this fails.
TEST(OptionTablesTest, DirectionDefaultIsTheHexTextOfTheKey) {
  const COptionRecord* record = FindRecord(JobOptionRecords(), "winner_tree_id");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->defaultValue,
            Hex64(DIRECTION_OMBRIX.Word(0)) + Hex64(DIRECTION_OMBRIX.Word(1)));
}

// Comparing the whole list checks the order and catches a third record on the page.
TEST(OptionTablesTest, JobPageZeroHoldsOnlyTheStateAndTheRenameButton) {
  std::vector<std::string> pageZero;
  for (const COptionRecord& record : JobOptionRecords())
    if (record.page == 0) pageZero.push_back(record.name);
  EXPECT_EQ(pageZero, (std::vector<std::string>{"collection_state", "rename_btn"}));
}

// Searches by prefix, so another numbered group that gets a record fails here without having to be
// listed.
TEST(OptionTablesTest, OnlyErrorGroupZeroHasARecord) {
  std::vector<std::string> groups;
  for (const COptionRecord& record : JobOptionRecords())
    if (std::string_view(record.name).starts_with("error_group_")) groups.push_back(record.name);
  EXPECT_EQ(groups, (std::vector<std::string>{"error_group_0"}));
}

// Both tables end with the same notification options. The application has 40 - 27 = 13 of them;
// the job table has 95 - 81 = 14, and 13 once its switch is taken out.
TEST(OptionTablesTest, JobNotificationsRepeatTheApplicationOnesWithTheGlobalSwitch) {
  // Starts just after the page node at 26. The page nodes are left out because they differ in name
  // and type from one table to the other.
  const Table app = AppOptionRecords().subspan(27);
  // Copied into a vector so that the switch can be erased. The two iterators come from separate
  // calls, which must therefore return spans over the same storage.
  std::vector<COptionRecord> job(JobOptionRecords().begin() + 81, JobOptionRecords().end());
  ASSERT_EQ(job.size(), 14u);
  // Checked before the erase; removing a different record would shift the pairs below and give
  // misleading failures.
  ASSERT_STREQ(job[4].name, "Use_global_action");
  job.erase(job.begin() + 4);
  // Equal sizes make the index i valid in both lists.
  ASSERT_EQ(job.size(), app.size());
  for (size_t i = 0; i < app.size(); ++i) {
    SCOPED_TRACE(app[i].name);
    EXPECT_STREQ(job[i].name, app[i].name);
    EXPECT_EQ(job[i].nodeClass, app[i].nodeClass);
    EXPECT_EQ(job[i].nodeType, app[i].nodeType);
    EXPECT_EQ(job[i].captionKey, app[i].captionKey);
    EXPECT_EQ(job[i].descriptionKey, app[i].descriptionKey);
    EXPECT_STREQ(job[i].defaultValue, app[i].defaultValue);
    // Compared with a fixed number because the page is the one field that differs: these options
    // are on page 4 in the application table and on page 6 here.
    EXPECT_EQ(job[i].page, 6);
  }
}

TEST(OptionTablesTest, LowerCaseModeHeadingsAreOtherOptionsThanTheNotificationOnes) {
  for (const char* name :
       {"empty_mode_definition", "manual_mode_definition", "automatic_mode_definition"}) {
    const COptionRecord* record = FindRecord(JobOptionRecords(), name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->page, 5) << name;
    std::string upper = name;
    // Changes the first letter alone, for example e to E, which gives Empty_mode_definition. This
    // works for names that begin with a letter from a to z.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    // The keys must differ as well as the texts; otherwise the two headings would share one key
    // within the same table.
    EXPECT_NE(CID(name), CID(upper)) << name;
    ASSERT_NE(FindRecord(JobOptionRecords(), upper), nullptr) << upper;
  }
}

}  // namespace
}  // namespace qv
