/*
 * Tests how the localisation master loads the language files of a scratch folder, chooses a
 * template by key and number of parameters, and falls back from the selected culture to English
 * and then to the key. The files must be in the folder before the master is created, and the free
 * GetLocText functions need it installed as the global one. Two small classes stand at the ends of
 * an event chain: a changed option tells the master, and the master tells a listener. The fixture
 * supplies a working "en" and "de" and an "fr" that fails to load.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <vector>

#include "tests/support/LocTestSupport.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/DaString.h"
#include "settings/localisation/LocText.h"

// Stands in for the "Culture" option node: answers its value and fires
// "M_OnCultureChanged" when the value changes.
class CFakeCultureOption : public CFuncWEvents {
  QV_DECLARE_CLASS(CFakeCultureOption, CFuncWEvents)
 public:
  void MGetNodeValue(DaValueList&, DaValueList& out) { out.SetDef(DaValue(m_spValue)); }
  // Goes through SetValue, so a value written back from outside fires the event just as a test's
  // own change does.
  void MSetNodeValue(DaValueList& in, DaValueList&) {
    SetValue(static_cast<CDaString*>(in.LookupByKey(PR_Def).GetPtr())->Text());
  }
  void SetValue(const std::string& text) {
    // An equal value fires nothing, which ends the chain when the master writes back a value from
    // within the event. After a failing "de" it writes "en", which fires once more; a second "en"
    // stops here.
    if (Value() == text) return;
    // Stored before the event is fired, so that a handler asking for the value gets the new one.
    m_spValue = NewDaStringFromText(text);
    FireEventByKey(CID("M_OnCultureChanged"));
  }
  std::string Value() const {
    // An option never set reads as an empty text.
    return m_spValue ? static_cast<CDaString*>(m_spValue.Get())->Text() : "";
  }

  // Null until the first change.
  CSPtr m_spValue;
};

// Notes the culture in use at every "M_OnLocalizationChanged".
class CLocalizationListener : public CStdFunc {
  QV_DECLARE_CLASS(CLocalizationListener, CStdFunc)
 public:
  // The sender of this event is the master, and its culture is read while the event runs. The list
  // thus shows the order of the changes and what was selected at each.
  void MOnLocalizationChanged(DaValueList& in, DaValueList&) {
    auto* master = static_cast<CLocMaster*>(in.LookupByKey(PR_Sender).GetPtr());
    cultures.push_back(master->GetCurrentCulture());
  }
  std::vector<std::string> cultures;
};

// The tests create both classes by their class key, and their methods are reached through events,
// so both must be registered. A method is registered without its leading M.
QV_REGISTER_CLASS(CFakeCultureOption)
QV_REGISTER_METHOD(CFakeCultureOption, GetNodeValue)
QV_REGISTER_METHOD(CFakeCultureOption, SetNodeValue)
QV_REGISTER_CLASS(CLocalizationListener)
QV_REGISTER_METHOD(CLocalizationListener, OnLocalizationChanged)

namespace qv {
namespace {

constexpr const char* kMismatch = "The quantity of parameters mismatches the localization template";

// The fixture's "en" and the translate-toolkit "de" and the failing "fr".
class LocalisationTest : public ::testing::Test {
 protected:
  // The bad fixture is stored as "fr.xlf", since a culture's code comes from its file name. Its
  // error shows only when "fr" is selected, so the master still starts with tables.
  void SetUp() override {
    folder.AddFixture("en.xlf", "en.xlf");
    folder.AddFixture("de.xlf", "de.xlf");
    folder.AddFixture("bad.xlf", "fr.xlf");
    master = test::NewLocMaster();
    ASSERT_TRUE(master.Peek() && master->HasLanguageTables());
  }

  // The three helpers turn a refusal into "(fails)", so that one comparison covers both the result
  // and the text. The text left behind by a failed call is not looked at.
  std::string Text(const char* key) {
    std::string text;
    return master->GetText(CID(key), text) ? text : "(fails)";
  }
  std::string Text1(const char* key, std::string_view p1) {
    std::string text;
    return master->FormatText1(CID(key), p1, text) ? text : "(fails)";
  }
  std::string Text2(const char* key, std::string_view p1, std::string_view p2) {
    std::string text;
    return master->FormatText2(CID(key), p1, p2, text) ? text : "(fails)";
  }

  // Declared before the master, so the master is destroyed first and its folder after it.
  test::ScratchApplicationFolder folder;
  CTTPtr<CLocMaster> master;
};

TEST_F(LocalisationTest, TheFallbackServesAtStart) {
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  EXPECT_TRUE(master->IsEnglishCulture());
  EXPECT_EQ(Text("msg_hello"), "Hello");
  EXPECT_EQ(Text2("msg_copied", "a.txt", "b"), "Copied a.txt of b");
  std::string summary;
  EXPECT_TRUE(master->FormatText6(CID("msg_summary"), "Sync", "Job", "1", "2", "3", "4", summary));
  EXPECT_EQ(summary, "Sync Job: 1/2 files, 3/4 bytes");
}

// Too few and too many parameters are refused alike: "msg_copied" takes two and gets one or none,
// "msg_hello" takes none and gets one.
TEST_F(LocalisationTest, ATemplateAnswersOnlyItsOwnNumberOfParameters) {
  EXPECT_EQ(Text1("msg_copied", "a"), "(fails)");
  EXPECT_EQ(master->LastErrorText(), kMismatch);
  EXPECT_EQ(Text("msg_copied"), "(fails)");
  EXPECT_EQ(Text("msg_absent"), "(fails)");
  EXPECT_EQ(Text1("msg_hello", "a"), "(fails)");
}

TEST_F(LocalisationTest, GlobalReferencesGiveTheirNameAsFirstPartAndNothingWhenFormatted) {
  EXPECT_EQ(Text("glob_first"), "g_name");
  // The reference after the text adds nothing, and the blank before it stays.
  EXPECT_EQ(Text("glob_after"), "Text ");
  EXPECT_EQ(Text1("glob_param", "a"), "a!");
}

TEST_F(LocalisationTest, ASelectedCultureFallsBackToEnglish) {
  ASSERT_TRUE(master->SetCulture("de"));
  EXPECT_EQ(master->GetCurrentCulture(), "de");
  EXPECT_FALSE(master->IsEnglishCulture());
  EXPECT_EQ(Text("msg_hello"), "Hallo & willkommen");
  EXPECT_EQ(Text2("msg_copied", "a.txt", "b"), "b: a.txt kopiert");
  EXPECT_EQ(Text("msg_only_de"), "Nur Deutsch");
  // A unit without target is absent from "de".
  EXPECT_EQ(Text("msg_only_en"), "English only");
  // "de" has two parameters where "en" has one: the English template serves.
  EXPECT_EQ(Text1("msg_one", "x"), "One x");
  // The two-parameter template of "de" no longer answers, because the English one has taken its
  // place under this key.
  EXPECT_EQ(Text2("msg_one", "x", "y"), "(fails)");
}

// Differs from the test above in asking for the number of languages before "msg_one" is formatted.
// After that call the key answers with the two parameters of "de" and refuses the single one of
// "en", so the order of the calls matters here.
TEST_F(LocalisationTest, ReloadingBringsBackTheItemsTheFallbackOverrode) {
  ASSERT_TRUE(master->SetCulture("de"));
  EXPECT_EQ(master->GetLanguageCount(), 2u);
  EXPECT_EQ(master->GetCurrentCulture(), "de");
  EXPECT_EQ(Text1("msg_one", "x"), "(fails)");
  EXPECT_EQ(Text2("msg_one", "x", "y"), "Eins x und y");
}

TEST_F(LocalisationTest, SelectingTheFallbackLeavesItAlone) {
  ASSERT_TRUE(master->SetCulture("de"));
  // Selecting the culture already in use succeeds.
  EXPECT_TRUE(master->SetCulture("de"));
  EXPECT_TRUE(master->SetCulture("en"));
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  // The items of "de" are gone once "en" is selected and do not serve as a second fallback.
  EXPECT_EQ(Text("msg_only_de"), "(fails)");
  // Only the fallback is still loaded.
  EXPECT_EQ(master->GetLanguageCount(), 1u);
}

// Codes are compared with their case, so "DE" is as unknown as "xx". A code without a file leaves
// the selection as it was, unlike a file that fails to load.
TEST_F(LocalisationTest, AnUnknownCultureChangesNothing) {
  ASSERT_TRUE(master->SetCulture("de"));
  EXPECT_FALSE(master->SetCulture("xx"));
  EXPECT_FALSE(master->SetCulture("DE"));
  EXPECT_EQ(master->GetCurrentCulture(), "de");
}

// The earlier "de" does not come back after the failure; the fallback serves alone. The second
// attempt must give the same error, so a failed culture is not taken for a loaded one.
TEST_F(LocalisationTest, AFailingCultureLeavesNoneSelectedAndFailsAlikeAgain) {
  ASSERT_TRUE(master->SetCulture("de"));
  EXPECT_FALSE(master->SetCulture("fr"));
  EXPECT_EQ(master->LastErrorText(), "Error of localization item initialization msg_bad");
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  EXPECT_EQ(Text("msg_hello"), "Hello");
  EXPECT_FALSE(master->SetCulture("fr"));
  EXPECT_EQ(master->LastErrorText(), "Error of localization item initialization msg_bad");
}

// Upper case sorts before lower case, so "EN" comes before "de". The extension counts in either
// case, as "zz.XLF" shows, while a file of another type and a folder named like a language file
// are left out.
TEST_F(LocalisationTest, CulturesAreListedInTheOrderOfTheirUnits) {
  folder.AddFixture("en.xlf", "EN.xlf");
  folder.AddFixture("en.xlf", "zz.XLF");
  folder.AddLanguageFile("notes.txt", "");
  std::filesystem::create_directories(folder.Languages() / "folder.xlf");
  // The fixture's master was created before these files were added, so a new one is needed to list
  // them.
  master = test::NewLocMaster();

  std::vector<std::string> codes;
  for (size_t index = 0; index < master->CultureCount(); ++index) {
    std::string code;
    EXPECT_TRUE(master->GetLanguageCodeByIndex(index, code));
    codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"EN", "de", "en", "fr", "zz"}));
  std::string code;
  // The index one past the end is refused.
  EXPECT_FALSE(master->GetLanguageCodeByIndex(codes.size(), code));

  // The upper-case code is a culture of its own, yet an English one.
  ASSERT_TRUE(master->SetCulture("EN"));
  EXPECT_EQ(master->GetCurrentCulture(), "EN");
  EXPECT_TRUE(master->IsEnglishCulture());
}

// Having no files is not a failure: the tables exist and are empty. Only an English file that does
// not load leaves the master without tables.
TEST(LocalisationStartTest, WithoutLanguageFilesEveryTextIsItsKey) {
  test::ScratchApplicationFolder folder;
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  ASSERT_TRUE(master->HasLanguageTables());
  EXPECT_EQ(master->CultureCount(), 0u);
  EXPECT_EQ(master->GetCurrentCulture(), "");
  EXPECT_FALSE(master->IsEnglishCulture());
  EXPECT_FALSE(master->SetCulture("en"));
  test::ScopedGlobalLocMaster global(master);
  EXPECT_EQ(GetLocText(CID("msg_hello")), "msg_hello");
}

TEST(LocalisationStartTest, WithoutEnglishAnotherCultureServesAlone) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("de.xlf", "de.xlf");
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  ASSERT_TRUE(master->HasLanguageTables());
  // No culture is in use until one is selected, because there is no English to fall back on.
  EXPECT_EQ(master->GetCurrentCulture(), "");
  ASSERT_TRUE(master->SetCulture("de"));
  std::string text;
  EXPECT_TRUE(master->FormatText2(CID("msg_one"), "x", "y", text));
  EXPECT_EQ(text, "Eins x und y");
  // With "en" missing, a unit that "de" lacks has no other source.
  EXPECT_FALSE(master->GetText(CID("msg_only_en"), text));
}

// A failing English file takes the other languages with it: the good "de" can be neither listed
// nor selected.
TEST(LocalisationStartTest, AFailingEnglishFileLeavesNoLanguageTables) {
  test::ScratchApplicationFolder folder;
  folder.AddLanguageFile(
      "en.xlf",
      test::XliffDocument("en", "en", R"(<trans-unit id="k"><source><x/></source></trans-unit>)"));
  folder.AddFixture("de.xlf", "de.xlf");
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  EXPECT_FALSE(master->HasLanguageTables());

  std::string text;
  EXPECT_FALSE(master->GetText(CID("k"), text));
  EXPECT_FALSE(master->SetCulture("de"));
  EXPECT_FALSE(master->IsEnglishCulture());
  EXPECT_EQ(master->CultureCount(), 0u);
  // Taken after the calls that may be made without tables. Each of the next four calls counts as
  // one violated check, hence the 4 below.
  const uint64_t checks = ViolatedCheckCount();
  EXPECT_EQ(master->GetCurrentCulture(), "");
  EXPECT_FALSE(master->GetLanguageCodeByIndex(0, text));
  EXPECT_FALSE(master->GetCultureDisplayName("en", text));
  EXPECT_EQ(master->GetLanguageCount(), 0u);
  EXPECT_EQ(ViolatedCheckCount(), checks + 4);

  test::ScopedGlobalLocMaster global(master);
  EXPECT_EQ(GetLocText(CID("k")), "k");
}

TEST(LocalisationStartTest, UnregisteringDropsTheTables) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  ASSERT_TRUE(master->HasLanguageTables());
  // The master object itself lives on, but without its tables.
  master->UnregisterObjectID();
  EXPECT_FALSE(master->HasLanguageTables());
}

TEST(LocalisationTextTest, TheFreeFunctionsFallBackToTheKey) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  test::ScopedGlobalLocMaster global(test::NewLocMaster());
  EXPECT_EQ(GetLocText(CID("msg_hello")), "Hello");
  EXPECT_EQ(GetLocText1(CID("msg_one"), "x"), "One x");
  EXPECT_EQ(GetLocText2(CID("msg_copied"), "a", "b"), "Copied a of b");
  // The template takes two parameters, so none, one and three all give the key.
  EXPECT_EQ(GetLocText(CID("msg_copied")), "msg_copied");
  EXPECT_EQ(GetLocText1(CID("msg_copied"), "a"), "msg_copied");
  EXPECT_EQ(GetLocText3(CID("msg_copied"), "a", "b", "c"), "msg_copied");
  EXPECT_EQ(GetLocText(CID("msg_absent")), "msg_absent");
}

// A name with a line end in a message would split its line in the log and
// could write a line of its own; the name stands in the text as it is shown.
TEST(LocalisationTextTest, ParametersShowTheirControlCharactersEscaped) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  test::ScopedGlobalLocMaster global(test::NewLocMaster());
  // A control character becomes \x and two upper-case hex digits: the line feed turns into \x0A,
  // the tab into \x09 and the escape into \x1B. Printable characters after it stay as they are.
  EXPECT_EQ(GetLocText2(CID("msg_copied"), "/a/evil\n[12/28/26 08:30] Forged line", "/b\t\x1b[2J"),
            "Copied /a/evil\\x0A[12/28/26 08:30] Forged line of /b\\x09\\x1B[2J");
  // The two bytes of the accented letter lie above the control range and pass unchanged; only the
  // carriage return is escaped.
  EXPECT_EQ(GetLocText1(CID("msg_one"), "\xc3\xa9t\xc3\xa9\r"), "One \xc3\xa9t\xc3\xa9\\x0D");
}

// The folder is empty, so the names do not come from language files. Case is ignored, a script
// given as third part goes in parentheses after the language, and a code without a country gives
// the language alone.
TEST(LocalisationTextTest, CultureDisplayNames) {
  test::ScratchApplicationFolder folder;
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  const std::pair<const char*, const char*> cases[] = {
      {"en-US", "English - United States"},
      {"eN-uS", "English - United States"},
      {"", "invariant culture"},
      {"af-ZA", "Afrikaans - South Africa"},
      {"de", "German"},
      {"az-AZ-Cyrl", "Azeri (Cyrillic) - Azerbaijan"},
      {"zh-HK", "Chinese - Hong Kong SAR"},
      {"nb-NO", "Norwegian (Bokmal) - Norway"},
      {"eu-ES", "Basque - Basque"},
      {"vi-VN", "Vietnamese - Vietnam"},
  };
  for (const auto& [code, expected] : cases) {
    std::string name;
    EXPECT_TRUE(master->GetCultureDisplayName(code, name)) << code;
    EXPECT_EQ(name, expected) << code;
  }
  std::string name;
  EXPECT_FALSE(master->GetCultureDisplayName("xx", name));
  // A dash with no country behind it is refused, although "en" is a known language.
  EXPECT_FALSE(master->GetCultureDisplayName("en-", name));
}

// The "Culture" option drives the master through "M_OnCultureChanged".
class CultureOptionTest : public LocalisationTest {
 protected:
  void SetUp() override {
    // Runs first, because the master it creates is needed for both subscriptions.
    LocalisationTest::SetUp();
    option = CTTPtr<CFakeCultureOption>(CreateObjectByClassKey(CFakeCultureOption::ClassKey()));
    listener =
        CTTPtr<CLocalizationListener>(CreateObjectByClassKey(CLocalizationListener::ClassKey()));
    // The chain runs from the option to the master and from the master to the listener.
    AddEventHandler(option.Peek(), CID("M_OnCultureChanged"), master.Peek());
    AddEventHandler(master.Peek(), M_OnLocalizationChanged, listener.Peek());
  }

  CTTPtr<CFakeCultureOption> option;
  CTTPtr<CLocalizationListener> listener;
};

TEST_F(CultureOptionTest, AChangedOptionSelectsTheCultureAndTellsTheSubscribers) {
  ScopedErrorContext context;
  option->SetValue("de");
  EXPECT_EQ(master->GetCurrentCulture(), "de");
  option->SetValue("en");
  EXPECT_EQ(listener->cultures, (std::vector<std::string>{"de", "en"}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(CultureOptionTest, ACultureThatFailsPutsTheOptionBackToEnglishAndReportsWhy) {
  option->SetValue("de");
  // Opened after the successful change to "de", so it holds only what the failing "fr" reports.
  ScopedErrorContext context;
  option->SetValue("fr");
  EXPECT_EQ(option->Value(), "en");
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  // The failed "fr" is not announced as a culture of its own; subscribers hear of the "en" that
  // follows it.
  EXPECT_EQ(listener->cultures, (std::vector<std::string>{"de", "en"}));
  EXPECT_EQ(context.ErrorTexts(),
            (std::vector<std::string>{"Error of localization item initialization msg_bad"}));
}

TEST(CultureOptionAloneTest, WithoutAnyCultureTheFailureIsReportedOnce) {
  test::ScratchApplicationFolder empty;
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  CTTPtr<CFakeCultureOption> option(CreateObjectByClassKey(CFakeCultureOption::ClassKey()));
  AddEventHandler(option.Peek(), CID("M_OnCultureChanged"), master.Peek());
  ScopedErrorContext context;
  // There is no file for "de", nor for the "en" the option is put back to, which fires the event
  // again. Still a single report is expected.
  option->SetValue("de");
  EXPECT_EQ(option->Value(), "en");
  EXPECT_EQ(context.ErrorTexts(), (std::vector<std::string>{""}));
}

TEST_F(CultureOptionTest, AChangeWithoutSenderIsAGeneralError) {
  ScopedErrorContext context;
  // The event is sent by hand with nothing but its key, so the master cannot tell which option to
  // ask.
  DaValueList in{CID("M_OnCultureChanged")};
  DaValueList out;
  Invoke(master.Peek(), in, out);
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(context.ErrorTexts().empty());
  EXPECT_EQ(context.ErrorTexts().front(), "PR_Sender parameter is not supplied");
}

}  // namespace
}  // namespace qv
