// Error groups by HRESULT, and the help page addresses of messages.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/ErrorGroups.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using qv::test::ScopedEnvironment;
using qv::test::StringValue;

// Checks how an HRESULT maps to an error group, and how a message's error attributes become the
// address of a help page. The link tests share a fixture that sets the help site, the localisation
// files and the German culture, so the host and "lang=de" in the expected links come from there.
// Attribute pairs go into a new CUserMessage through M_AddError, and GetLinkToOnlineHelpByMessage,
// or the message's own M_OpenOnlineHelp, turns them into an address. Each case also checks whether
// an error was left in the surrounding context.
TEST(ErrorGroups, EveryCodeOfTheTableHasItsGroup) {
  const struct {
    uint32_t code;
    int32_t group;
  } table[] = {
      {0x80070002, 1},  {0x80070003, 4},  {0x80070005, 13}, {0x80070008, 15}, {0x8007000E, 15},
      {0x80070013, 10}, {0x80070015, 7},  {0x80070017, 8},  {0x8007001F, 8},  {0x80070020, 2},
      {0x80070021, 2},  {0x80070027, 9},  {0x80070035, 4},  {0x8007003B, 11}, {0x80070040, 11},
      {0x80070041, 13}, {0x80070043, 4},  {0x80070047, 12}, {0x80070052, 16}, {0x80070056, 14},
      {0x8007006F, 5},  {0x80070070, 9},  {0x80070079, 11}, {0x8007007B, 6},  {0x800700A1, 6},
      {0x800700B7, 16}, {0x800700CE, 5},  {0x800700DF, 3},  {0x8007045D, 8},  {0x8007046A, 15},
      {0x800704C3, 12}, {0x8007052E, 14}, {0x80070569, 14}, {0x80070570, 8},  {0x800705AA, 15},
      {0x80070718, 15},
  };
  for (const auto& row : table)
    EXPECT_EQ(GetErrorGroupByCode(row.code), row.group) << std::hex << row.code;
}

TEST(ErrorGroups, CodesOutsideTheTableHaveNoGroup) {
  // Near misses: 5 and 2 are the low words of the listed 0x80070005 and 0x80070002, and 0x80040005
  // differs from the first only in its upper half, so the whole 32-bit value has to match.
  // 0x80070719 lies one past the last listed code.
  for (const uint32_t code : {0x80070004u, 5u, 2u, 0u, 1u, 0x80070001u, 0x80070719u, 0xFFFFFFFFu,
                              0x80040005u, 0x88040250u})
    EXPECT_EQ(GetErrorGroupByCode(code), 0) << std::hex << code;
}

// A localisation in German over a scratch application folder, and a help site
// of the test's own, while it lives.
class HelpLinks : public ::testing::Test {
 protected:
  HelpLinks() : site_("QUELVAR_SITE", "https://help.example.test/") {
    folder_.AddFixture("en.xlf", "en.xlf");
    folder_.AddFixture("de.xlf", "de.xlf");
    master_ = qv::test::NewLocMaster();
    // An optional, because the scope needs the master, which is made only in the constructor's
    // body.
    global_.emplace(master_);
    EXPECT_TRUE(master_->SetCulture("de"));
  }

  static std::string LinkOf(std::initializer_list<DaValue> error) {
    CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
    DaValueList in(error);
    // The method key goes last, after the attribute pairs: a warning of 1 is sent as
    // EATTR_SYNC_ITEM_WARNING_ID, 1, M_AddError.
    in.Add(M_AddError);
    InvokeNoResult(message.Peek(), in);
    return GetLinkToOnlineHelpByMessage(message.Peek());
  }

  // The order of these members matters: they are destroyed from the bottom up, so the global scope
  // ends before the master, the folder and the site setting it was built on.
  ScopedEnvironment site_;
  qv::test::ScratchApplicationFolder folder_;
  CTTPtr<CLocMaster> master_;
  std::optional<qv::test::ScopedGlobalLocMaster> global_;
};

TEST_F(HelpLinks, WarningsGroupErrorsAndPlainErrorsHaveTheirPages) {
  const std::string site = "https://help.example.test";
  // The first row carries all three attributes and shows that a warning goes before code and
  // group. A warning given as the text "2" is not converted and lands on the page of warning 0; a
  // code given as text likewise ends as err=0. Groups 0 and 17 have no page of their own, so the
  // link falls back to the bare code in hex.
  const struct {
    std::initializer_list<DaValue> error;
    std::string link;
  } cases[] = {
      {{EATTR_SYNC_ITEM_WARNING_ID, 0, EATTR_HRESULT, 0x80070005, EATTR_SYNC_ITEM_GROUP_ERROR_ID,
        13},
       "/support/warnings/w_conflict?lang=de"},
      {{EATTR_SYNC_ITEM_WARNING_ID, 1}, "/support/warnings/w_deleted?lang=de"},
      {{EATTR_SYNC_ITEM_WARNING_ID, 2}, "/support/warnings/w_subst_diff?lang=de"},
      {{EATTR_SYNC_ITEM_WARNING_ID, 9}, "/support/warnings/w_other?lang=de"},
      {{EATTR_SYNC_ITEM_WARNING_ID, StringValue("2")}, "/support/warnings/w_conflict?lang=de"},
      {{EATTR_HRESULT, 0x80070005, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 13},
       "/support/errors/e_access_denied?lang=de&os=win&err=80070005"},
      {{EATTR_HRESULT, 0x80070015, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 7},
       "/support/errors/e_device_not_found?lang=de&os=win&err=80070015"},
      {{EATTR_HRESULT, 0x80070005, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 0},
       "/support/errors/win/80070005?lang=de"},
      {{EATTR_HRESULT, 0x80070005, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 17},
       "/support/errors/win/80070005?lang=de"},
      {{EATTR_HRESULT, StringValue("5"), EATTR_SYNC_ITEM_GROUP_ERROR_ID, 13},
       "/support/errors/e_access_denied?lang=de&os=win&err=0"},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(LinkOf(c.error), site + c.link);
    EXPECT_FALSE(context.HasError()) << c.link;
  }
}

TEST_F(HelpLinks, AnErrorWithoutCodeOrGroupHasNoPage) {
  for (std::initializer_list<DaValue> error :
       {std::initializer_list<DaValue>{EATTR_HRESULT, 0x80070005},
        std::initializer_list<DaValue>{EATTR_SYNC_ITEM_GROUP_ERROR_ID, 13}}) {
    // A new context for each list, so that exactly one error text is expected each time.
    ScopedErrorContext context;
    EXPECT_EQ(LinkOf(error), "");
    const std::vector<std::string> texts = context.ErrorTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("GetLinkToOnlineHelpByMessage"), std::string::npos);
  }
  // No message, or a message without errors, is no failure: the link is empty and nothing is
  // reported, unlike the half-filled errors above.
  ScopedErrorContext context;
  EXPECT_EQ(GetLinkToOnlineHelpByMessage(nullptr), "");
  CTTPtr<CUserMessage> bare = MakeNewObject<CUserMessage>();
  EXPECT_EQ(GetLinkToOnlineHelpByMessage(bare.Peek()), "");
  EXPECT_FALSE(context.HasError());
}

TEST_F(HelpLinks, WithoutTheLocalisationThereIsNoPage) {
  const qv::test::ScopedApplicationEnding ending;
  ScopedErrorContext context;
  // The same warning 1 has a page in the table test; here only the ending scope makes the link
  // empty and leaves an error.
  EXPECT_EQ(LinkOf({EATTR_SYNC_ITEM_WARNING_ID, 1}), "");
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "GetLinkToOnlineHelpByMessage"));
}

TEST_F(HelpLinks, TheMessageOpensItsPageInTheBrowser) {
  qv::test::FakeOpener opener;
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  Invoke1(message.Peek(), M_AddError, EATTR_SYNC_ITEM_WARNING_ID, 1);
  ScopedErrorContext context;
  InvokeGet(message.Peek(), M_OpenOnlineHelp);
  EXPECT_FALSE(context.HasError());
  EXPECT_EQ(opener.Received(), "1|https://help.example.test/support/warnings/w_deleted?lang=de");
}

TEST_F(HelpLinks, ErrorReportsGoToTheSameSite) {
  EXPECT_EQ(qv::ErrorReportDomain(), "help.example.test");
  site_.Set(std::nullopt);
  const std::string home = CThreadGlobals::Instance().GetHomeURL();
  // The "://" in front ties the match to the start of the host, so a domain found further along in
  // the home address would not pass.
  EXPECT_NE(home.find("://" + qv::ErrorReportDomain()), std::string::npos) << home;
}

}  // namespace
