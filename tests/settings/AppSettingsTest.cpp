/*
 * Exercises the settings objects as trees of option nodes: how a new tree is built from the option
 * records, how values are reset, merged from another tree, copied and serialized, and how they
 * survive a trip through the settings file. The fixture puts skins, language files and a
 * localisation in place and then creates the settings, because the tree takes its choices from
 * them while it is built. A recorder hooked to change events shows which operations notify and
 * which are silent. The file tests add a scratch configuration folder, and the last ones cover the
 * smaller tree settings and the lookup of the application's settings.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/Serialization.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/SettingsFile.h"
#include "settings/model/AppOptionTable.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SettingsKeys.h"
#include "settings/model/TreeSettings.h"
#include "tests/settings/OptionTestSupport.h"
#include "tests/settings/SkinTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

// The names and values of the option nodes an object hands to the settings writer.
class StoredNodes : public CObjectVisitor {
 public:
  // Collects option texts by walking the object graph: a member its owner can give as text is
  // taken as a leaf, and other strong references are descended into through Serialize. The result
  // is the count handed back to the writer, 1 for a leaf or a skipped value.
  int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
    if (m_nDepth == 0) m_TopKeys.push_back(key.IsKey() ? key.GetKey().ToString() : "-");
    std::string text;
    if (owner && key.IsKey() && owner->MemberToText(key.GetKey(), text)) {
      // The value is filed under the last name seen, so a node must hand out m_sName before
      // m_Value.
      if (key.GetKey() == CID("m_sName")) m_StrName = text;
      if (key.GetKey() == CID("m_Value")) m_Values.emplace(m_StrName, text);
      return 1;
    }
    // References that are not strong are passed over, so the walk follows strong links alone.
    if (!value.IsStrong()) return 1;
    // The depth is raised just around the nested call, so m_TopKeys receives the members of the
    // outermost object and no others.
    ++m_nDepth;
    const int written = value.GetPtr()->Serialize(*this);
    --m_nDepth;
    return written;
  }
  int SetText(const std::string&) override { return 0; }

  std::vector<std::string> m_TopKeys;
  // A multimap, so that an option written twice shows up as two entries instead of being hidden by
  // the first.
  std::multimap<std::string, std::string> m_Values;

 private:
  std::string m_StrName;
  int m_nDepth = 0;
};

// The options expected to be of class C_COptionNode; a record not listed here must be a
// C_CIntOptionNode. BeforeSync_man and BeforeSync_aut are absent, so they are integer nodes
// although they take command texts.
const std::set<std::string> kPlainNodeOptions = {"Culture",
                                                 "Presentation_form",
                                                 "Skin",
                                                 "ToolbarCollection",
                                                 "Event_form",
                                                 "EventLogOutput",
                                                 "Notification_form",
                                                 "Empty_mode_definition",
                                                 "Manual_mode_definition",
                                                 "Automatic_mode_definition",
                                                 "NotificationList",
                                                 "BeforeSyncNotification",
                                                 "AfterSyncNotification",
                                                 "AfterSync_man",
                                                 "AfterSync_aut",
                                                 "ErrorSyncNotification",
                                                 "ErrorSync_man",
                                                 "ErrorSync_aut"};

std::string CaptionText(COptionNode* node) {
  std::string caption;
  GetStringObjectText(DaValue(node->GetCaption()), caption);
  return caption;
}

// The settings of an application installed with its shipped language files.
class AppSettingsTest : public ::testing::Test {
 protected:
  // The order of these members matters: the settings are built from the skins, the language files
  // and the localisation declared above them, and are destroyed before them.
  ScratchSkins skins{"default"};
  ScopedErrorContext context;
  StagedApplicationFolder applicationFolder;
  ScopedGlobalLocMaster localisation{NewLocMaster()};
  CTTPtr<CAppSettings> settings = NewSettings<CAppSettings>();
  CAppSettings* app = settings.Peek();
  CTTPtr<CRecorder> recorder = MakeRecorder();

  // Hooks the recorder to the node's own change event, so a test can watch nodes with different
  // events through one recorder.
  void Watch(COptionNode* node) { AddEventHandler(node, node->m_cidChangeEvent, recorder.Peek()); }
};

TEST_F(AppSettingsTest, ANewObjectHoldsEveryOptionAtItsRecordInThePageTree) {
  ASSERT_FALSE(context.HasError());
  for (const COptionRecord& record : AppOptionRecords()) {
    SCOPED_TRACE(record.name);
    COptionNode* node = app->OptionNode(record.name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NameText(), record.name);
    EXPECT_EQ(node->ValueText(), record.defaultValue);
    EXPECT_EQ(node->m_nNodeType, record.nodeType);
    EXPECT_EQ(node->m_cidCaption, record.captionKey);
    EXPECT_EQ(node->m_cidDescription, record.descriptionKey);
    // The event key is derived from the name: "Culture" gives M_OnCultureChanged, which is
    // compared with the declared constant after the loop.
    EXPECT_EQ(node->m_cidChangeEvent, CID("M_On" + std::string(record.name) + "Changed"));
    EXPECT_EQ(node->GetClassKey(),
              kPlainNodeOptions.count(record.name) ? C_COptionNode : C_CIntOptionNode);
    // The lookup starts at the root and must reach nested options too, and it must give the very
    // node the object holds as its member, not an equal one.
    EXPECT_EQ(app->Options()->GetByName(record.name).Peek(), node);
    EXPECT_FALSE(node->m_bChanged);
  }
  EXPECT_EQ(app->Culture->m_cidChangeEvent, M_OnCultureChanged);
  // Fixes nesting and order as well as names. The entries "en", "default" and the four severity
  // levels are choices below an option and have no record of their own.
  EXPECT_EQ(
      NamesOf(app->Options()),
      "Globals{Culture{en},EnableAutoUpdate,StartOnUserLogin,Ludmoor,DefaultBrowser,"
      "Presentation_form{Skin{default},ShowToolBarInProfile{DoNotShowToolBar,ShowSmallToolBarIcon,"
      "ShowLargeToolBarIcon},ShowBanner,ShowBalloonWhenSuccess,ShowBalloonWhenFailed,"
      "ShowFullFileName,"
      "CollapseFileName,MemorizeWindow,ItemsPerPage,ToolbarCollection},"
      "Event_form{EventLogOutput{ShowEventsInProfile{VisibleEventsCount},SaveEventsInFile{"
      "FileSizeEvents}},"
      "SeverityEvents{1000,2000,5000,7000}},"
      "Notification_form{NotificationList{Empty_mode_definition{Manual_mode_definition,"
      "Automatic_mode_definition},BeforeSyncNotification{BeforeSync_man,BeforeSync_aut},"
      "ErrorSyncNotification{ErrorSync_man,ErrorSync_aut},AfterSyncNotification{AfterSync_man,"
      "AfterSync_aut}}}}");
}

TEST_F(AppSettingsTest, TheRootPagesAndListsOfTheTree) {
  COptionNode* root = app->Options();
  EXPECT_EQ(root->m_nNodeType, 10);
  EXPECT_EQ(root->m_nInternalType, kInternalTypeAppRoot);
  EXPECT_EQ(root->m_cidCaption, CID("option_global"));
  EXPECT_EQ(root->m_cidChangeEvent, CID("M_OnGlobalsChanged"));
  EXPECT_EQ(app->Presentation_form->m_nInternalType, 3);
  EXPECT_EQ(app->Event_form->m_nInternalType, 4);
  EXPECT_EQ(app->Notification_form->m_nInternalType, 5);
  // These two lists have merge modes of their own; what a load does to their entries is checked in
  // ALoadedTreeLendsOnlyTheValuesOfKnownOptions.
  EXPECT_EQ(app->MemorizeWindow->m_nListMergeMode, 1);
  EXPECT_EQ(app->ToolbarCollection->m_nListMergeMode, 3);
  COptionNode* english = app->Culture->GetByName("en").Peek();
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->m_nNodeType, kNodeTypeListEntry);
  EXPECT_EQ(CaptionText(english), "English");
  EXPECT_EQ(app->SeverityEvents->IntValue(), 2000);
  const char* levels[] = {"1000", "2000", "5000", "7000"};
  for (int i = 0; i < 4; ++i) {
    const COptionNodePtr level = app->SeverityEvents->GetByName(levels[i]);
    ASSERT_NE(level.Peek(), nullptr);
    EXPECT_EQ(level.Peek()->GetClassKey(), C_CIntOptionNode);
    EXPECT_EQ(level.Peek()->m_nNodeType, kNodeTypeGroupChoice);
    EXPECT_EQ(level.Peek()->ValueText(), levels[i]);
    // Caption keys count from 1 while the loop counts from 0, so level "1000" has the key
    // option_severity_level_1.
    EXPECT_EQ(level.Peek()->m_cidCaption, CID("option_severity_level_" + std::to_string(i + 1)));
    EXPECT_TRUE(level.Peek()->m_cidDescription.IsNull());
  }
}

TEST_F(AppSettingsTest, CaptionsComeFromTheLanguageFilesAndChoicesKeepTheirDisplayNames) {
  // Captions of options are looked up in the language files, whereas a choice such as "en" keeps
  // the display name it was created with.
  app->Options()->LocalizeRecursive();
  EXPECT_EQ(CaptionText(app->Culture.Peek()), "Language");
  EXPECT_EQ(CaptionText(app->Culture->GetByName("en").Peek()), "English");
  EXPECT_EQ(CaptionText(app->Skin->GetByName("default").Peek()), "default");
}

// Without language choices, or without a localisation to ask, the rest of the
// tree is complete all the same.
TEST(AppSettingsLanguages, WithoutLanguagesTheTreeHasNoLanguageChoice) {
  // A source text with an element inside it, used as the English file that does not load.
  const char* brokenEnglish = R"(<trans-unit id="k"><source><x/></source></trans-unit>)";
  for (const bool withBrokenEnglish : {false, true}) {
    SCOPED_TRACE(withBrokenEnglish ? "an English file that fails to load" : "no language folder");
    ScopedErrorContext context;
    ScratchSkins skins{"default"};
    ScratchApplicationFolder folder;
    if (withBrokenEnglish)
      folder.AddLanguageFile("en.xlf", XliffDocument("en", "en", brokenEnglish));
    ScopedGlobalLocMaster localisation(NewLocMaster());
    // Read before the settings are created, so that the comparison at the end shows whether
    // building the tree violated a check.
    const uint64_t checks = ViolatedCheckCount();
    CTTPtr<CAppSettings> settings = NewSettings<CAppSettings>();
    EXPECT_TRUE(settings->Culture->ChildNodes().empty());
    // The default value stays "en" even though there is no such entry to choose.
    EXPECT_EQ(settings->Culture->ValueText(), "en");
    EXPECT_EQ(NamesOf(settings->Skin.Peek()), "Skin{default}");
    EXPECT_EQ(NamesOf(settings->SeverityEvents.Peek()), "SeverityEvents{1000,2000,5000,7000}");
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(ViolatedCheckCount(), checks);
  }
}

// Creating the settings while the application is ending must still give an object, but one without
// language or skin choices and with an error naming InitializeOptions. The contrast is the test
// before, where a localisation without languages is no error.
TEST(AppSettingsLanguages, AtTheApplicationsEndTheMissingLocalisationIsReported) {
  ScopedErrorContext context;
  CTTPtr<CAppSettings> settings;
  {
    ScopedApplicationEnding ending;
    settings = NewSettings<CAppSettings>();
  }
  ASSERT_NE(settings.Peek(), nullptr);
  // Neither the localisation nor the skin support is handed out any more.
  EXPECT_TRUE(settings->Culture->ChildNodes().empty());
  EXPECT_EQ(NamesOf(settings->Skin.Peek()), "Skin");
  EXPECT_TRUE(HasErrorText(context, "CAppSettings::InitializeOptions"));
}

// The rows sit on both sides of each limit: 10 to 100 for ItemsPerPage, up to 999 for
// VisibleEventsCount and up to 9999 for FileSizeEvents.
TEST_F(AppSettingsTest, ValidationPatterns) {
  struct Case {
    COptionNode* node;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {app->ItemsPerPage.Peek(), "9", false},
      {app->ItemsPerPage.Peek(), "10", true},
      {app->ItemsPerPage.Peek(), "100", true},
      {app->ItemsPerPage.Peek(), "101", false},
      {app->VisibleEventsCount.Peek(), "0", true},
      {app->VisibleEventsCount.Peek(), "999", true},
      {app->VisibleEventsCount.Peek(), "1000", false},
      {app->FileSizeEvents.Peek(), "9999", true},
      {app->FileSizeEvents.Peek(), "10000", false},
      {app->FileSizeEvents.Peek(), "x", false},
  };
  // regex_match has to cover the whole text. A search would accept "101" because it contains "10".
  for (const Case& test : cases)
    EXPECT_EQ(std::regex_match(test.text, std::regex(test.node->GetValidationPattern())),
              test.matches)
        << test.node->NameText() << " " << test.text;
  EXPECT_EQ(app->ShowBanner->GetValidationPattern(), "");
}

// An integer node must store a text that is no number unchanged, since the command options use
// this class.
TEST_F(AppSettingsTest, IntegerNodesKeepCommandTexts) {
  app->BeforeSync_man->SetValue("notify-send 'starting'");
  EXPECT_EQ(app->BeforeSync_man->ValueText(), "notify-send 'starting'");
}

// Sorting goes by display name: Czech, English, German, xx. "en" and "en-GB" are both called
// English, so just the later one, "en-GB", remains and five entries become four codes.
TEST(AppSettingsLanguages, ChoicesAreOrderedByDisplayNameAndTheLaterOfTwoNamesStays) {
  const std::vector<CultureEntry> ordered = CultureChoicesInDisplayOrder(
      {{"de", "German"}, {"en", "English"}, {"xx", "xx"}, {"en-GB", "English"}, {"cs", "Czech"}});
  Names codes;
  for (const CultureEntry& culture : ordered) codes.push_back(culture.code);
  EXPECT_EQ(codes, (Names{"cs", "en-GB", "de", "xx"}));
}

TEST_F(AppSettingsTest, RestoringAPageTakesItsRecordDefaultsSilently) {
  app->ShowEventsInProfile->SetValue("0");
  app->VisibleEventsCount->SetValue("5");
  app->SaveEventsInFile->SetValue("1");
  app->FileSizeEvents->SetValue("9");
  app->SeverityEvents->SetValue("5000");
  app->ShowBanner->SetValue("0");
  // The root, the page being reset and an option deep inside it are watched, and none of them may
  // fire during the reset.
  for (COptionNode* node : std::initializer_list<COptionNode*>{
           app->Options(), app->Event_form.Peek(), app->VisibleEventsCount.Peek()})
    Watch(node);

  // The argument list holds the parameter key, then its value, then the method to call. PR_Def
  // names the node at which the reset starts.
  DaValueList in{PR_Def, DaValue(CSPtr(app->Event_form.Peek())), M_SetDefaultOptions}, out;
  Invoke(app, in, out);

  // The reset reaches the whole subtree: VisibleEventsCount goes from 5 back to 100 two levels
  // below the page. ShowBanner belongs to another page and keeps its "0".
  EXPECT_EQ(app->EventLogOutput->ValueText(), "");
  EXPECT_EQ(app->ShowEventsInProfile->ValueText(), "1");
  EXPECT_EQ(app->VisibleEventsCount->ValueText(), "100");
  EXPECT_EQ(app->SaveEventsInFile->ValueText(), "0");
  EXPECT_EQ(app->FileSizeEvents->ValueText(), "1");
  EXPECT_EQ(app->SeverityEvents->ValueText(), "2000");
  EXPECT_EQ(app->ShowBanner->ValueText(), "0") << "another page";
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());

  // With the root as the start, options on every page are within reach, so Culture returns from
  // "de" to "en".
  DaValueList root{PR_Def, DaValue(CSPtr(app->Options())), M_SetDefaultOptions};
  app->Culture->SetValue("de");
  Invoke(app, root, out);
  EXPECT_EQ(app->Culture->ValueText(), "en");
  EXPECT_FALSE(context.HasError());
  // Without PR_Def the call must report an error; the context was checked to be empty just before,
  // so the error comes from this call.
  DaValueList missing{M_SetDefaultOptions};
  Invoke(app, missing, out);
  EXPECT_TRUE(HasErrorText(context, "PR_Def parameter is not supplied"));
}

TEST_F(AppSettingsTest, TheDefaultToolbarHasNineEntriesWithTwoSeparators) {
  // An entry from before, to show that the default collection replaces the list instead of adding
  // to it.
  app->ToolbarCollection->CreateChildNode(C_COptionNode, "old", 0, NullCID, NullCID, "x");
  app->SetDefaultToolbarCollection();
  const std::vector<COptionNodePtr> entries = app->ToolbarCollection->ChildNodes();
  ASSERT_EQ(entries.size(), 9u);
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].Peek()->NameText(), std::to_string(i));
  // Each entry is named by its position and holds a menu item's ID as hex text; the null ID at
  // positions 3 and 7 marks a separator.
  EXPECT_EQ(entries[0].Peek()->ValueText(), IDToHexText(CID("C_CMenuItemCurrentAnalyze")));
  EXPECT_EQ(entries[3].Peek()->ValueText(), IDToHexText(NullCID));
  EXPECT_EQ(entries[7].Peek()->ValueText(), IDToHexText(NullCID));
  EXPECT_EQ(entries[8].Peek()->ValueText(), IDToHexText(CID("C_CMenuItemOptions")));
}

// Loading takes values from the other tree into the existing nodes and does not swap the nodes.
// The saved tree is altered in several ways first: changed values, a missing option, an unknown
// option, an extra choice and list entries of its own.
TEST_F(AppSettingsTest, ALoadedTreeLendsOnlyTheValuesOfKnownOptions) {
  CTTPtr<CAppSettings> saved = NewSettings<CAppSettings>();
  saved->Culture->SetValue("de");
  saved->SeverityEvents->SetValue("5000");
  // Changes the value of the choice itself, not the selection; both changes must arrive, as 5000
  // on SeverityEvents and "5001" on its entry.
  saved->SeverityEvents->GetByName("5000").Peek()->SetValue("5001");
  saved->Presentation_form->RemoveChildByName("ShowBanner");
  saved->Presentation_form->CreateChildNode(C_COptionNode, "Unknown", 0, NullCID, NullCID, "1");
  // An extra choice below SeverityEvents is dropped on loading, while the extra entry below
  // MemorizeWindow is taken over. The two lists differ in how they merge.
  saved->SeverityEvents->CreateChildNode(C_CIntOptionNode, "9000", 0, NullCID, NullCID, "9000");
  saved->MemorizeWindow->CreateChildNode(C_COptionNode, "main", 0, NullCID, NullCID, "1,2,3,4");
  saved->SetDefaultToolbarCollection();
  // One entry fewer than the target's nine, so a merge that kept the target's own entries would
  // still show "8".
  saved->ToolbarCollection->RemoveChildByName("8");
  app->MemorizeWindow->CreateChildNode(C_COptionNode, "own", 0, NullCID, NullCID, "5");
  app->SetDefaultToolbarCollection();
  COptionNode* culture = app->Culture.Peek();
  // Of the three watched nodes just Culture differs: ShowBanner is missing from the saved tree and
  // Skin has the same value, so neither may fire.
  for (COptionNode* node : std::initializer_list<COptionNode*>{
           app->Culture.Peek(), app->ShowBanner.Peek(), app->Skin.Peek()})
    Watch(node);

  app->LSet(CID("m_Options"), DaValue(CSPtr(saved->Options())));

  EXPECT_FALSE(context.HasError());
  // Handlers and member pointers refer to this node, so loading must leave it in place.
  EXPECT_EQ(app->Culture.Peek(), culture) << "the option nodes are the object's own";
  EXPECT_EQ(app->Options()->GetByName("Culture").Peek(), culture);
  EXPECT_EQ(culture->ValueText(), "de");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"Culture"}));
  EXPECT_EQ(recorder.Peek()->m_Calls.at(0).method, M_OnCultureChanged);
  EXPECT_EQ(app->ShowBanner->ValueText(), "1");
  EXPECT_EQ(app->Options()->GetByName("Unknown").Peek(), nullptr);
  EXPECT_EQ(app->SeverityEvents->IntValue(), 5000);
  EXPECT_EQ(NamesOf(app->SeverityEvents.Peek()), "SeverityEvents{1000,2000,5000,7000}");
  EXPECT_EQ(app->SeverityEvents->GetByName("5000").Peek()->ValueText(), "5001");
  EXPECT_EQ(NamesOf(app->MemorizeWindow.Peek()), "MemorizeWindow{main}")
      << "a rebuilt tree holds no own entries";
  EXPECT_EQ(NamesOf(app->ToolbarCollection.Peek()), "ToolbarCollection{0,1,2,3,4,5,6,7}");
}

// A change event needs a real change: a load that brings equal values must not notify even the
// root.
TEST_F(AppSettingsTest, ALoadedTreeWithTheSameValuesFiresNothing) {
  CTTPtr<CAppSettings> saved = NewSettings<CAppSettings>();
  Watch(app->Culture.Peek());
  Watch(app->Options());
  app->LSet(CID("m_Options"), DaValue(CSPtr(saved->Options())));
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());
}

// Each row must be refused with an error and without effect: a key that is no member key, a string
// object and a number in place of the tree, and a foreign node for an option, even one with the
// right name.
TEST_F(AppSettingsTest, WhatSettingAMemberRefuses) {
  const COptionNodePtr stranger = MakeNode(C_COptionNode, "Culture", "fr");
  app->Culture->SetValue("de");
  struct Case {
    DaValue key;
    DaValue value;
  };
  const Case cases[] = {
      {DaValue(5), DaValue(stranger)},
      {DaValue(CID("m_Options")), DaValue(NewStringObject("x"))},
      {DaValue(CID("m_Options")), DaValue(7)},
      {DaValue(CID("Culture")), DaValue(stranger)},
  };
  for (const Case& test : cases) {
    // A new context for each row, so that an error of one row cannot satisfy the check of the
    // next.
    ScopedErrorContext attempt;
    app->LSet(test.key, test.value);
    EXPECT_TRUE(HasErrorText(attempt, "CBaseSettings::LSet"));
  }
  // Still "de", not the stranger's "fr", and still the node in the tree.
  EXPECT_EQ(app->Culture->ValueText(), "de");
  EXPECT_EQ(app->Options()->GetByName("Culture").Peek(), app->Culture.Peek());
}

// The copy's member must point into the copy's own tree. If it pointed to the source's node, a
// change to one object would show in the other.
TEST_F(AppSettingsTest, ACopyHasItsOwnTreeWithTheValues) {
  app->Culture->SetValue("de");
  const DaValue copied = InvokeGet(app, M_Copy);
  auto* copy = dynamic_cast<CAppSettings*>(copied.GetPtr());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Culture.Peek(), app->Culture.Peek());
  EXPECT_EQ(copy->Culture->ValueText(), "de");
  EXPECT_EQ(copy->Options()->GetByName("Culture").Peek(), copy->Culture.Peek());
}

// The writer gets m_Options as the one top-level member; the option members refer to nodes inside
// that tree and would otherwise be written a second time.
TEST_F(AppSettingsTest, OnlyTheTreeIsHandedToTheWriterWithEveryOptionAtItsDefault) {
  StoredNodes stored;
  EXPECT_EQ(app->Serialize(stored), 1);
  EXPECT_EQ(stored.m_TopKeys, (Names{"m_Options"}));
  size_t found = 0;
  for (const COptionRecord& record : AppOptionRecords()) {
    const auto [first, last] = stored.m_Values.equal_range(record.name);
    // Exactly one entry for each record: none means the option was not written, two that it was
    // reached by two ways.
    ASSERT_EQ(std::distance(first, last), 1) << record.name;
    EXPECT_EQ(first->second, record.defaultValue) << record.name;
    ++found;
  }
  EXPECT_EQ(found, 40u);
}

// ---- The settings file ----

class AppSettingsFileTest : public AppSettingsTest {
 protected:
  // Runs after all members are constructed, so XDG_CONFIG_HOME already points to the scratch
  // folder when the path is computed.
  void SetUp() override { ASSERT_EQ(AppSettingsFilePath(path_), qv::S_OK); }

  ScratchFolder scratch_;
  const std::filesystem::path root_ = scratch_.Path();
  const ScopedEnvironment configHome_{"XDG_CONFIG_HOME", scratch_.Path()};
  std::string path_;
};

TEST_F(AppSettingsFileTest, ANewInstallationWritesTheDefaultsAndReadsThemBack) {
  EXPECT_EQ(path_, (root_ / "quelvar" / "_QUELVAR" / "default settings.xml").string());
  // False says that no settings were read, yet the object is ready for use: the missing file makes
  // the load fill in the default toolbar.
  EXPECT_FALSE(LoadAppSettingsFile(*app, path_));
  EXPECT_EQ(app->ToolbarCollection->ChildNodes().size(), 9u);
  ASSERT_TRUE(SaveAppSettingsFile(*app, path_));
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  CTTPtr<CAppSettings> reread = NewSettings<CAppSettings>();
  EXPECT_TRUE(LoadAppSettingsFile(*reread.Peek(), path_));
  COptionNodePtr found;
  EXPECT_TRUE(reread->Options()->IsEquivalent(app->Options(), false, found, {}));

  // The general loader creates the object itself from the file, so the class must be recorded
  // there, while LoadAppSettingsFile fills an object that exists already.
  const CSPtr loaded = LoadObjectFromXmlFile(path_);
  auto* object = dynamic_cast<CAppSettings*>(loaded.Get());
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->Options()->IsEquivalent(app->Options(), false, found, {}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(AppSettingsFileTest, LoadingAnotherCultureFiresOneCultureChange) {
  app->Culture->SetValue("de");
  app->SetDefaultToolbarCollection();
  ASSERT_TRUE(SaveAppSettingsFile(*app, path_));
  // A second object still at "en" stands for the running application; the file's "de" must reach
  // it as a single event, not one for each step of the load.
  CTTPtr<CAppSettings> running = NewSettings<CAppSettings>();
  AddEventHandler(running->Culture.Peek(), M_OnCultureChanged, recorder.Peek());
  EXPECT_TRUE(LoadAppSettingsFile(*running.Peek(), path_));
  EXPECT_EQ(running->Culture->ValueText(), "de");
  ASSERT_EQ(recorder.Peek()->m_Calls.size(), 1u);
  EXPECT_EQ(recorder.Peek()->m_Calls[0].method, M_OnCultureChanged);
}

// An unreadable file is treated like a missing one: the result is false, the defaults are in place
// and no error stays behind in the context.
TEST_F(AppSettingsFileTest, ABrokenFileGivesTheDefaults) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  std::ofstream(path_) << "<not settings";
  EXPECT_FALSE(LoadAppSettingsFile(*app, path_));
  EXPECT_EQ(app->Culture->ValueText(), "en");
  EXPECT_EQ(app->ToolbarCollection->ChildNodes().size(), 9u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(AppSettingsFileTest, TreeSettingsRoundTrip) {
  // The same general save and load must work for a settings class other than CAppSettings, with
  // the changed value kept.
  CTTPtr<CTreeSettings> tree = NewSettings<CTreeSettings>();
  tree->AlwaysWinner->SetValue("1");
  ASSERT_TRUE(SaveObjectToXmlFile(tree.Peek(), root_ / "tree.xml"));
  const CSPtr loaded = LoadObjectFromXmlFile(root_ / "tree.xml");
  auto* object = dynamic_cast<CTreeSettings*>(loaded.Get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->AlwaysWinner->IntValue(), 1);
  EXPECT_EQ(NamesOf(object->Options()), "Tree{AlwaysWinner}");
}

// ---- The other settings classes and the access to the application's settings ----

TEST(TreeSettingsTest, ANewObjectAndItsPageReset) {
  ScopedErrorContext context;
  CTTPtr<CTreeSettings> tree = NewSettings<CTreeSettings>();
  COptionNode* root = tree->Options();
  EXPECT_EQ(root->NameText(), "Tree");
  EXPECT_EQ(root->m_nNodeType, 10);
  EXPECT_EQ(root->m_nInternalType, kInternalTypeTreeRoot);
  EXPECT_TRUE(root->m_cidCaption.IsNull());
  EXPECT_EQ(root->m_cidChangeEvent, CID("M_OnTreeChanged"));
  EXPECT_EQ(tree->AlwaysWinner->IntValue(), 0);
  EXPECT_EQ(tree->AlwaysWinner->m_nNodeType, 0);
  EXPECT_EQ(tree->AlwaysWinner->GetParent().Peek(), root);
  tree->AlwaysWinner->SetValue("1");
  // The same call that resets a page of CAppSettings leaves the value at "1" here, and without an
  // error.
  DaValueList in{PR_Def, DaValue(CSPtr(root)), M_SetDefaultOptions}, out;
  Invoke(tree.Peek(), in, out);
  EXPECT_EQ(tree->AlwaysWinner->ValueText(), "1");
  EXPECT_FALSE(context.HasError());
}

TEST(AppSettingsSourceTest, TheApplicationSettingsAreFoundThroughTheInstalledSource) {
  ScopedErrorContext context;
  {
    // Takes the application's settings away for this block. The flag decides how their absence is
    // treated: false gives a quiet null, true a null with an error.
    const ScopedAppSettings none(nullptr);
    EXPECT_EQ(GetAppSettings(false).Peek(), nullptr);
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(GetAppSettings(true).Peek(), nullptr);
    EXPECT_TRUE(HasErrorText(context, "GetAppSettings"));
  }
  CTTPtr<CAppSettings> settings = NewSettings<CAppSettings>();
  // Declared after the settings it installs, so it is undone before they are released.
  const ScopedAppSettings installed(settings.Peek());
  EXPECT_EQ(GetAppSettings(false).Peek(), settings.Peek());
}

}  // namespace
}  // namespace qv::test
