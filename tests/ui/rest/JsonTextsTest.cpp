/*
 * Checks the texts exchanged with a page: escaping, single values, notifications, the version
 * handshake and lists of field names. Most cases sit in tables that pair an input with its exact
 * result. Where the result is JSON, the escaping and notification tests also parse it, so a wrong
 * expectation in the table cannot pass unnoticed.
 */
#include <gtest/gtest.h>

#include "framework/containers/UnivList.h"
#include "framework/core/ClassRegistry.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/Json.h"
#include "ui/rest/JsonGroupObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/PageNotifications.h"

namespace qv {
namespace {

TEST(JsonTexts, EscapingKeepsEveryTextParsable) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"", ""},
      {"plain é ü", "plain é ü"},
      {R"(a\b)", R"(a\\b)"},
      {"a/b", R"(a\/b)"},
      {R"("q")", R"(\"q\")"},
      {R"(\/)", R"(\\\/)"},
      {"line\nbreak\ttab\rcr\bback\fform", R"(line\nbreak\ttab\rcr\bback\fform)"},
      {std::string("nul\0x\x1F", 6), R"(nul\u0000x\u001F)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonEscapeString(c.text), c.escaped) << c.text;
    // Parsing the escaped text between quotes has to give back the original, which a comparison of
    // the escaped form alone would not prove.
    const std::unique_ptr<JsonValue> parsed = JsonParse('"' + JsonEscapeString(c.text) + '"');
    ASSERT_TRUE(parsed) << c.escaped;
    EXPECT_EQ(parsed->text, c.text);
  }
}

TEST(JsonTexts, ValuesAndMethodCalls) {
  // Lies outside the 32-bit range, so a narrowing on the way would show.
  EXPECT_EQ(DaValueToJson(DaValue(int64_t{-5000000000})), "-5000000000");
  // A key is written as 32 hex digits in quotes.
  EXPECT_EQ(DaValueToJson(DaValue(CID("M_GetCount"))), R"("756F437465475F4D000000000000746E")");
  EXPECT_EQ(DaValueToJson(DaValue(NewStringObject("a\"b"))), R"("a\"b")");
  // An empty value has no JSON text at all, not null; the same goes for an object that is no text,
  // such as the list below.
  EXPECT_EQ(DaValueToJson(DaValue()), "");
  EXPECT_EQ(DaValueToJson(DaValue(CreateObjectByClassKey(CUnivList::ClassKey()))), "");
}

TEST(JsonTexts, TheNotificationsAsThePageReadsThem) {
  // The two words appear in the id in this order, 16 digits each.
  const CID job = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
  const std::string id = "\"0123456789ABCDEFFEDCBA9876543210\"";
  // Texts are compared character by character, so the order of the members counts too: "m" first,
  // then the values in the order they are passed. The count 4294967296 is 2 to the 32nd and does
  // not fit in 32 bits.
  const struct {
    PageNotification notification;
    std::vector<DaValue> values;
    std::string text;
  } cases[] = {
      {PageNotification::OnNewJobCreated,
       {DaValue(job)},
       R"({"m":"OnNewJobCreated","jobID":)" + id + "}"},
      {PageNotification::OnActiveJobChanged,
       {DaValue(job)},
       R"({"m":"OnActiveJobChanged","jobID":)" + id + "}"},
      {PageNotification::OnJobDeleted,
       {DaValue(job)},
       R"({"m":"OnJobDeleted","jobID":)" + id + "}"},
      {PageNotification::OnJobsReordered, {}, R"({"m":"OnJobsReordered"})"},
      {PageNotification::OnJobRenamed,
       {DaValue(job)},
       R"({"m":"OnJobRenamed","jobID":)" + id + "}"},
      {PageNotification::OnJobGroupStatusChanged,
       {DaValue(NewStringObject("Team\n1")), DaValue(3)},
       R"({"m":"OnJobGroupStatusChanged","groupID":"Team\n1","status":3})"},
      {PageNotification::OnAddEventLogMsg,
       {DaValue(NewStringObject("warn")), DaValue(NewStringObject("12/16/26 17:21")),
        DaValue(NewStringObject("x"))},
       R"({"m":"OnAddEventLogMsg","severity":"warn","time":"12\/16\/26 17:21","msg":"x"})"},
      {PageNotification::OnRemoveEventLogMsg,
       {DaValue(int64_t{4294967296})},
       R"({"m":"OnRemoveEventLogMsg","count":4294967296})"},
      {PageNotification::ExtOnAssocChanged,
       {DaValue(job)},
       R"({"m":"ExtOnAssocChanged","jobID":)" + id + "}"},
      {PageNotification::ExtOnProfileChanged, {}, R"({"m":"ExtOnProfileChanged"})"},
      {PageNotification::ExtOnStatusAttributeChanged,
       {DaValue(job), DaValue(-1)},
       R"({"m":"ExtOnStatusAttributeChanged","jobID":)" + id + R"(,"status":-1})"},
      {PageNotification::ExtChangeBannerState,
       {DaValue(1)},
       R"({"m":"ExtChangeBannerState","status":1})"},
      {PageNotification::ExtOnEventLogChanged,
       {DaValue(0)},
       R"({"m":"ExtOnEventLogChanged","status":0})"},
      // An empty value leaves its member out.
      {PageNotification::OnJobRenamed, {DaValue()}, R"({"m":"OnJobRenamed"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageNotificationText(c.notification, c.values), c.text);
    EXPECT_TRUE(JsonParse(c.text)) << c.text;
  }
}

// A version counts only as a text of two plain numbers with a dot between them. A number instead
// of a text, a missing part, a sign, a space inside the quotes or a part too large for an int,
// such as 99999999999, all give 1.0. Spaces around the whole object do no harm.
TEST(JsonTexts, TheHandshakeGivesTheVersionOrOnePointZero) {
  const struct {
    const char* answer;
    int major, minor;
  } cases[] = {
      {R"({"ver":"2.0"})", 2, 0},
      {R"({"ver":"1.7"})", 1, 7},
      {R"( {"ver":"12.34"} )", 12, 34},
      {"", 1, 0},
      {R"({"ver":2})", 1, 0},
      {R"({"ver":"2"})", 1, 0},
      {R"({"ver":"2.x"})", 1, 0},
      {R"({"ver":"-2.0"})", 1, 0},
      {R"({"ver":" 2.0"})", 1, 0},
      {R"(["2.0"])", 1, 0},
      {"{", 1, 0},
      {R"({"ver":"99999999999.0"})", 1, 0},
  };
  for (const auto& c : cases) {
    const PageInterfaceVersion version = ReadPageInterfaceVersion(c.answer);
    EXPECT_EQ(version.major, c.major) << c.answer;
    EXPECT_EQ(version.minor, c.minor) << c.answer;
  }
}

// Commas and spaces both separate names, and empty pieces between them are dropped. A name has to
// match whole and in its case, so "JobIDs" and "statuses" select nothing.
TEST(JsonTexts, GroupFieldsAreExactWords) {
  const JsonGroupFields all = ParseGroupFields("jobIDs,,status  collapsed");
  EXPECT_TRUE(all.collapsed && all.status && all.jobIDs);
  const JsonGroupFields none = ParseGroupFields("JobIDs statuses collapsed_");
  EXPECT_FALSE(none.collapsed || none.status || none.jobIDs);
  EXPECT_EQ(SplitFieldList(" a,b  ,c "), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace qv
