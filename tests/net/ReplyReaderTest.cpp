/*
 * Holds the reply readers to what services send: date texts become UTC file times, XML elements
 * become nodes, texts and FindData fields, and JSON members do the same. A literal reply goes into
 * a buffer or straight to Parse, is read once, and is then queried by name. The size and date
 * lookups report success as a bool and write into a FindData, so the tests check both. FileTimeOf
 * supplies the expected times independently of the parsers. Texts that are cut, negative or
 * malformed must be refused, not half read.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "net/JsonReply.h"
#include "net/ReplyDates.h"
#include "net/XmlReply.h"
#include "platform/FileTime.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

// tm counts years from 1900 and months from 0, so 2015 and October go in as 115 and 9. timegm
// reads the fields as UTC whatever the machine's time zone, and the factor turns seconds into
// 100-nanosecond steps.
uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return kUnixEpochAsFileTime + static_cast<uint64_t>(timegm(&time)) * 10'000'000;
}

// An offset is subtracted to reach UTC: 18:20 at +02:00 is 16:20, and at -05:00 it is 23:20. A
// fraction is accepted but dropped, so .345 still gives the whole second. Which shapes count
// depends on the form: the same offset text passes as Json and is refused as Xml.
TEST(ReplyDates, IsoAndRfcDatesBecomeUtcFileTimes) {
  struct Case {
    const char* text;
    ReplyDateForms forms;
    bool date;
    int hour;
  };
  const Case cases[] = {
      {"2015-10-05T18:20:12.345Z", ReplyDateForms::Xml, true, 18},
      {"2015-10-05T18:20:12+02:00", ReplyDateForms::Json, true, 16},
      {"2015-10-05T18:20:12-05:00", ReplyDateForms::Json, true, 23},
      {"2015-10-05T18:20:12.345+02:00", ReplyDateForms::Json, false, 0},
      {"2015-10-05T18:20:12+02:00", ReplyDateForms::Xml, false, 0},
      {"Mon, 05 Oct 2015 18:20:12 GMT", ReplyDateForms::Xml, true, 18},
      {"2015-10-05", ReplyDateForms::Xml, false, 0},
      {"2015-10-05T18", ReplyDateForms::Json, false, 0},
      {"short", ReplyDateForms::Xml, false, 0},
      {"Mon, 05 Foo 2015 18:20:12 GMT", ReplyDateForms::Xml, false, 0},
  };
  for (const Case& c : cases) {
    // A refused text must leave the output alone, which the 7 put here reveals.
    uint64_t time = 7;
    EXPECT_EQ(ReplyDateToFileTime(c.text, c.forms, time), c.date) << c.text;
    EXPECT_EQ(time, c.date ? FileTimeOf(2015, 10, 5, c.hour, 20, 12) : 7) << c.text;
  }
}

// A byte order mark and a line break stand before the XML declaration, and blank lines follow the
// root; the reader has to cope with both. The second response has a negative length and no date,
// for the lookups that must fail.
constexpr const char* kListing =
    "\xEF\xBB\xBF\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:multistatus xmlns:d=\"DAV:\" version=\"2\">"
    "<d:response><d:href>/a/</d:href><d:propstat><d:prop>"
    "<d:getcontentlength>12</d:getcontentlength>"
    "<d:getlastmodified>Mon, 05 Oct 2015 18:20:12 GMT</d:getlastmodified>"
    "</d:prop></d:propstat></d:response>"
    "<d:response><d:href>/a/b</d:href><d:propstat><d:prop>"
    "<d:getcontentlength>-4</d:getcontentlength></d:prop></d:propstat></d:response>"
    "</d:multistatus>\r\n\r\n";

TEST(XmlReply, ChildrenAreFoundByNamePrefixOrPartOfTheName) {
  CXmlReply reply(test::BufferOf(kListing).Get());
  ASSERT_TRUE(reply.IsLoaded());
  const XmlNode* response = nullptr;
  ASSERT_EQ(reply.GetElement("d:response", 0, response), CXmlReply::kFound);
  const XmlNode* child = nullptr;
  // No prefix set: the substring rule finds d:href.
  ASSERT_TRUE(reply.FindChild("href", *response, child));
  EXPECT_EQ(child->name, "d:href");
  reply.m_strPrefix = "d:";
  ASSERT_TRUE(reply.FindChild("propstat", *response, child));
  EXPECT_FALSE(reply.FindChild("nothing", *response, child));
  // The listing has two responses, at indexes 0 and 1. An index past them and a name that never
  // occurs give the same answer.
  EXPECT_EQ(reply.GetElement("d:response", 2, response), CXmlReply::kNoMoreItems);
  EXPECT_EQ(reply.GetElement("d:none", 0, response), CXmlReply::kNoMoreItems);
  std::string version;
  EXPECT_TRUE(reply.GetRootAttribute("version", version));
  EXPECT_EQ(version, "2");
  std::vector<std::string> hrefs;
  EXPECT_TRUE(reply.GetTextList("d:response", "href", hrefs));
  EXPECT_EQ(hrefs, (std::vector<std::string>{"/a/", "/a/b"}));
  std::string text;
  EXPECT_TRUE(reply.GetChildText("d:response", "d:href", text));
  EXPECT_FALSE(reply.GetChildText("d:response", "href", text));  // exact names only
}

TEST(XmlReply, SizesAndDatesGoIntoTheRecord) {
  CXmlReply reply(test::BufferOf(kListing).Get());
  const XmlNode* prop = nullptr;
  ASSERT_EQ(reply.GetElement("d:prop", 0, prop), CXmlReply::kFound);
  FindData found;
  ASSERT_TRUE(reply.GetChildSize("getcontentlength", *prop, found));
  EXPECT_EQ(found.nFileSizeLow, 12u);
  ASSERT_TRUE(reply.GetChildDate("getlastmodified", *prop, found));
  EXPECT_EQ(found.ftLastWriteTime, FileTimeOf(2015, 10, 5, 18, 20, 12));
  ASSERT_EQ(reply.GetElement("d:prop", 1, prop), CXmlReply::kFound);
  EXPECT_FALSE(reply.GetChildSize("getcontentlength", *prop, found));  // negative
  // The second prop has no date element at all, so a missing child and an unusable value both come
  // back as false.
  EXPECT_FALSE(reply.GetChildDate("getlastmodified", *prop, found));
}

// An empty reply answers kNoList, distinct from the kNoMoreItems of a loaded document. Badly
// nested HTML and a document declaring an external entity do not load at all.
TEST(XmlReply, NoReplyAnswersNoLookup) {
  CXmlReply empty(test::NewBuffer().Get());
  const XmlNode* node = nullptr;
  EXPECT_EQ(empty.GetElement("d:response", 0, node), CXmlReply::kNoList);
  CXmlReply html(test::BufferOf("<html><body>Moved</p></html>").Get());
  EXPECT_FALSE(html.IsLoaded());
  CXmlReply entity(test::BufferOf("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>").Get());
  EXPECT_FALSE(entity.IsLoaded());
}

TEST(JsonReply, MembersGiveTextsSizesAndDates) {
  CJsonReply reply(test::BufferOf(R"({"name":"x","size":1.5e10,"neg":-1,
    "when":"2015-10-05T18:20:12+02:00","inner":{"name":"y"}})").Get());
  std::string name;
  ASSERT_TRUE(CJsonReply::GetString("name", reply.Members(), name));
  EXPECT_EQ(name, "x");
  FindData found;
  ASSERT_TRUE(CJsonReply::GetSize("size", reply.Members(), found));
  // 1.5e10 does not fit 32 bits: 15000000000 is 3 * 4294967296 + 2115098112, split into the high
  // and low words.
  EXPECT_EQ(found.nFileSizeHigh, 3u);
  EXPECT_EQ(found.nFileSizeLow, 2'115'098'112u);
  EXPECT_FALSE(CJsonReply::GetSize("neg", reply.Members(), found));
  ASSERT_TRUE(CJsonReply::GetDateTime("when", reply.Members(), found));
  EXPECT_EQ(found.ftLastWriteTime, FileTimeOf(2015, 10, 5, 16, 20, 12));
  const auto& inner = reply.Members().find("inner")->second->members;
  ASSERT_TRUE(CJsonReply::GetString("name", inner, name));
  EXPECT_EQ(name, "y");
  EXPECT_FALSE(CJsonReply::GetString("size", reply.Members(), name));
}

// A root array is valid JSON but still refused, since lookups go by member name. An empty object
// is accepted, so having no members is not in itself a failure.
TEST(JsonReply, ARootThatIsNoObjectHasNoMembers) {
  CJsonReply reply;
  EXPECT_FALSE(reply.Parse("[1,2]"));
  EXPECT_TRUE(reply.Members().empty());
  EXPECT_FALSE(reply.Parse("{"));
  EXPECT_TRUE(reply.Parse("{}"));
}

}  // namespace
}  // namespace qv
