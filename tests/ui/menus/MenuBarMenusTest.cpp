// The menus built from the profile of the moment: the profile window's menu
// bar and its drop-downs over a small profile and its open window, the tray
// menu, and the job-group sub-menus both share. Each menu is read as it is
// drawn: identifier, caption, marks and sub-menus in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/solution/WindowOpener.h"
#include "framework/containers/UnivList.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/documents/Json.h"
#include "settings/model/SkinSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallProfile.h"
#include "tests/ui/FakePageHost.h"
#include "ui/AboutHandle.h"
#include "ui/menus/GroupActionsSubMenu.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuBuilder.h"
#include "ui/menus/MenuItemCharacteristics.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/WinMenu.h"
#include "ui/profile/ProfileFrame.h"
#include "ui/profile/ProfileHandle.h"

namespace qv {
namespace {

// A drawn menu as lines: "id caption", marks in brackets, a sub-menu's
// entries indented below its caption, "---" for a separator.
void AppendLines(const std::vector<MenuEntry>& entries, const std::string& indent,
                 std::vector<std::string>& lines) {
  // Depth first, so the lines stand in the order in which the menu is read. Marks follow the
  // caption in a fixed order: grey, checked, default. A sub-menu shows ">" in place of its
  // identifier; an entry 11004 "Team" below it becomes "  11004 Team".
  for (const MenuEntry& entry : entries) {
    if (entry.separator) {
      lines.push_back(indent + "---");
      continue;
    }
    std::string line = indent + (entry.submenu ? ">" : std::to_string(entry.id)) + " " + entry.label;
    if (!entry.enabled) line += " [grey]";
    if (entry.checked) line += " [checked]";
    if (entry.isDefault) line += " [default]";
    lines.push_back(line);
    if (entry.submenu) AppendLines(entry.children, indent + "  ", lines);
  }
}

// Holds the item tree and the drawn menu besides the lines, so that a test can still execute
// entries after reading them. The lines are filled even when result is false.
struct Built {
  bool result = false;
  std::vector<std::string> lines;
  CTTPtr<CMenuItemPopup> root;
  CTTPtr<CWinMenu> menu;
};

// The menu of the key as the builder makes it and the given range draws it.
// The tray counts as an open menu while it is built and drawn: its captions
// carry no accelerator text.
using OpenTrayMenu = CWinMenu::OpenTrayMenu;

Built Build(const CID& key, CFunc* window, CFunc* object, uint32_t first = kFirstMenuBarID,
            uint32_t last = kLastMenuBarID) {
  Built built;
  built.root = menus::NewItem<CMenuItemPopup>();
  CCreateMenuItemByObject builder;
  built.result = builder.CreateMenuByKey(CWPtr(window), key, object, nullptr, *built.root.Peek());
  built.menu = CTTPtr<CWinMenu>(CreateObjectByClassKey(CWinMenu::ClassKey()));
  // The range has to be set before BuildMenu(), which hands out the identifiers: the first entry
  // that takes one gets the first of the range, 11000 for the menu bar.
  built.menu->SetMenuIDRange(first, last);
  // Drawn whether or not the builder succeeded, since some tests look at the part of a menu that
  // was made before it gave up.
  AppendLines(built.menu->BuildMenu(built.root), "", built.lines);
  return built;
}

std::vector<std::string> Lines(const Built& built) { return built.lines; }

Built BuildTray() {
  const OpenTrayMenu open;
  return Build(MENU_SYSTEM_TRAY, nullptr, nullptr, kFirstPopupMenuID, kLastPopupMenuID);
}

// The small profile (jobs "Alpha" and "Beta", the group "Team" holding Alpha)
// in an open profile window, with the shipped English texts.
class MenuBarMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces what happens when the profile window ends by nothing, so that closing it in a test
    // has no further effect.
    InstallProfileWindowExit([] {});
    ASSERT_TRUE(profile_.Renew(folder_.Path()));
    window_ = Opened(profile_.Runner());
    ASSERT_TRUE(window_->Frame());
  }
  void TearDown() override {
    // The frame goes while the empty exit function is still installed. Both pointers are checked
    // because gtest calls TearDown() even when a fatal check stopped SetUp() before there was a
    // window.
    if (window_.Peek() && window_->Frame()) window_->Frame()->DestroyWindow();
    InstallProfileWindowExit(nullptr);
  }

  CTTPtr<CProfileHandle> Opened(CFunc* runner) {
    CTTPtr<CProfileHandle> handle(CreateObjectByClassKey(C_CProfileHandle));
    // The window gets its runner before its frame is created in the next step. The runner is
    // passed as a weak value, so the caller has to keep it alive as long as the window is used.
    Invoke1(handle.Peek(), M_SetSolutionDoProfileSync, PR_Def, DaValue::Weak(runner));
    InvokeNoParams(handle.Peek(), M_CreateCWnd);
    return handle;
  }
  Built BuildForWindow(const CID& key) { return Build(key, window_.Peek(), window_.Peek()); }
  // The administrator hides exactly these menu items.
  void HideMenuItems(const std::vector<menus::HiddenMenuItem>& hidden) {
    // The mask is cleared first, so each call replaces the earlier choice and does not add to it.
    // The enumerators are bit positions, and the shift is done in 64 bits so that positions above
    // 31 work too.
    admin_->m_nHiddenMenuItems = 0;
    for (menus::HiddenMenuItem bit : hidden) admin_->m_nHiddenMenuItems |= int64_t{1} << bit;
  }
  CSlnDoAssocSync* Job(int index) {
    // Index 0 is the head of the document's list and any other index its tail, which is enough for
    // two jobs. Once one of them is removed, both indexes give the job that is left.
    CSyncProfileDoc* document = profile_.Runner()->GetProfileDoc();
    return dynamic_cast<CSlnDoAssocSync*>(
        (index == 0 ? document->GetHead() : document->GetTail()).GetPtr());
  }
  // The document's own list, not a copy: what a test changes here shows in the next menu built.
  CUnivList& Groups() { return *profile_.Runner()->GetProfileDoc()->m_spSyncGroup.Peek(); }

  test::EnglishTexts texts_;
  test::ScratchFolder folder_;
  test::SmallProfile profile_;
  FakePageHost host_;
  CTTPtr<CAdminSettings> admin_{CreateObjectByClassKey(CAdminSettings::ClassKey())};
  test::ScopedGlobalObject installedAdmin_{CAdminSettings::ClassKey(), admin_.Peek()};
  // The staged skins and the items' accelerator keys, whatever earlier tests left.
  CTTPtr<CSkinSupport> skins_{CreateObjectByClassKey(CSkinSupport::ClassKey())};
  test::ScopedGlobalObject installedSkins_{CSkinSupport::ClassKey(), skins_.Peek()};
  CTTPtr<CMenuItemCharacteristics> keys_{
      CreateObjectByClassKey(CMenuItemCharacteristics::ClassKey())};
  test::ScopedGlobalObject installedKeys_{CMenuItemCharacteristics::ClassKey(), keys_.Peek()};
  // Declared last and so released first, while the profile and the installed global objects above
  // are still there.
  CTTPtr<CProfileHandle> window_;
};

TEST_F(MenuBarMenusTest, TheGroupSubMenuHasAnEntryPerGroupAndStopsAtAGroupWithoutName) {
  // The result is false only for the nameless group. Without any group the sub-menu is still made,
  // but greyed, and that counts as success.
  const struct {
    std::vector<const char*> groups;
    bool result;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, true, {"> Synchronize a g&roup [grey]"}},
      {{"Team", "Work"}, true, {"> Synchronize a g&roup", "  11000 Team", "  11001 Work"}},
      // The entries before the nameless group stay; the sub-menu stays enabled.
      {{"Team", "", "Work"}, false, {"> Synchronize a g&roup", "  11000 Team"}},
      // Names are the groups' own, letter for letter.
      {{"<b>a&b_c</b>", "team"}, true, {"> Synchronize a g&roup", "  11000 <b>a&b_c</b>", "  11001 team"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.groups));
    // This also drops the "Team" of the small profile, so each case has exactly the groups it
    // lists.
    Groups().RemoveAll();
    for (const char* name : c.groups) {
      CTTPtr<CSyncGroupDoc> group(CreateObjectByClassKey(CSyncGroupDoc::ClassKey()));
      group->m_spGroupName = NewStringObject(name);
      Groups().AddTail(DaValue(CSPtr(group.Peek())));
    }
    const CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    {
      // A context for each case, so that an error of the nameless group is not counted again in
      // the case after it.
      const ScopedErrorContext context;
      EXPECT_EQ(CreateSubMenuGroupActions<CMenuItemSynchronizeSpecifiedGroup>(
                    *root.Peek(), profile_.Runner(), kSynchronizeGroupCaption),
                c.result);
      EXPECT_EQ(context.ErrorTexts().size(), c.result ? 0u : 1u);
      if (!c.result) {
        EXPECT_NE(context.ErrorTexts().front().find("CreateSubMenuGroupActions"),
                  std::string::npos);
      }
    }
    // The menu is drawn after a failure as well: for "Team", "", "Work" it must still show "Team",
    // and "Work" must be missing.
    CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
    menu->SetMenuIDRange(kFirstMenuBarID, kLastMenuBarID);
    std::vector<std::string> lines;
    AppendLines(menu->BuildMenu(root), "", lines);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(MenuBarMenusTest, AGroupEntryKeepsItsOwnNameAndDoesNothingOnceTheGroupIsRenamed) {
  const CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(CreateSubMenuGroupActions<CMenuItemAnalyzeSpecifiedGroup>(
      *root.Peek(), profile_.Runner(), kAnalyzeGroupCaption));
  auto* groups = static_cast<CMenuItemPopup*>(root->m_Items.at(0).Peek());
  EXPECT_EQ(groups->Caption(), "Analyze a &group");
  ASSERT_EQ(groups->m_Items.size(), 1u);
  auto* entry = static_cast<CMenuItemCommandGroup*>(groups->m_Items[0].Peek());
  auto* team = LiveCast<CSyncGroupDoc>(Groups().GetHead().GetPtr());
  // The entry holds a string object separate from the group's, which is why its caption stays
  // "Team" after the group is renamed below. Its displayed name and the name it searches by are
  // one and the same object.
  EXPECT_NE(entry->m_GroupNamePtr.Get(), team->m_spGroupName.Get()) << "a copy of its own";
  EXPECT_EQ(entry->m_WinDisplayNamePtr.Get(), entry->m_GroupNamePtr.Get());

  ASSERT_TRUE(profile_.Runner()->RenameSyncGroup("Team", "Crew"));
  EXPECT_EQ(entry->Caption(), "Team");
  // Opened after the renaming, so the single error counted below comes from executing the entry.
  const ScopedErrorContext context;
  entry->ExecuteWhenAllowed();
  // The group is not found by its old name: nothing is given to its jobs.
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_NE(context.ErrorTexts()[0].find("General Error"), std::string::npos);
  EXPECT_NE(context.ErrorTexts()[0].find("CMenuItemCommandGroup::ExecuteImpl"), std::string::npos);
}

TEST_F(MenuBarMenusTest, TheBarNamesItsSixDropDowns) {
  // In the bar as built here the drop-downs are drawn as plain entries with identifiers of their
  // own, not as sub-menus, so they show 11000 to 11005 where a sub-menu would show ">".
  EXPECT_EQ(Lines(BuildForWindow(MENU_PROFILE_WINDOW)),
            (std::vector<std::string>{"11000 &File", "11001 &Edit", "11002 &View", "11003 &Job",
                                      "11004 &Language", "11005 &Help"}));
}

TEST_F(MenuBarMenusTest, FileHoldsTheProfileCommandsTheGroupsAndTheWindowsEnd) {
  const Built file = BuildForWindow(MENU_FILE_POPUP);
  EXPECT_TRUE(file.result);
  // Nothing runs: the profile's commands are greyed.
  EXPECT_EQ(Lines(file),
            (std::vector<std::string>{"11000 Analyze all [grey]", "11001 Synchronize all [grey]",
                                      "11002 Stop all [grey]",
                                      "11003 Pause background work [grey]", "---",
                                      "> Analyze a &group", "  11004 Team",
                                      "> Synchronize a g&roup", "  11005 Team", "---",
                                      "> E&xport", "  11006 &Settings…", "  11007 &Profile…",
                                      "  11008 &Job…", "> &Import", "  11009 &Settings…",
                                      "  11010 &Profile…", "  11011 &Job…", "---",
                                      "11012 &Close to the tray\tCtrl+M", "11013 Exit"}));
  // The window stays open while its profile is taken away, so the builder has no profile to read:
  // it returns false and the error names the function that gave up.
  profile_.Clear();
  const ScopedErrorContext context;
  EXPECT_FALSE(BuildForWindow(MENU_FILE_POPUP).result);
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts()[0].find("CreateFileSubMenuMenu"), std::string::npos);
}

TEST_F(MenuBarMenusTest, EditEndsAfterItsEditingEntriesWithoutASelectedJob) {
  // Alpha, the first job, counts as selected; nothing is selected in the page.
  EXPECT_EQ(Lines(BuildForWindow(MENU_EDIT_POPUP)),
            (std::vector<std::string>{"11000 Cu&t [grey]", "11001 &Copy [grey]",
                                      "11002 &Paste [grey]", "---", "11003 Find\tCtrl+F [grey]"}));

  // A profile whose document has no jobs, and so none that could count as selected. It is kept in
  // a local variable because Opened() passes it on weakly.
  CTTPtr<CSlnDoProfileSync> empty(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey()));
  CTTPtr<CSyncProfileDoc> document(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  empty->SetProfileDoc(document.Peek());
  CTTPtr<CProfileHandle> window = Opened(empty.Peek());
  const Built edit = Build(MENU_EDIT_POPUP, window.Peek(), window.Peek());
  // The builder stops right after Paste: the three entries made before are drawn, but the
  // separator and Find are missing and the result is false.
  EXPECT_FALSE(edit.result);
  EXPECT_EQ(Lines(edit), (std::vector<std::string>{"11000 Cu&t [grey]", "11001 &Copy [grey]",
                                                    "11002 &Paste [grey]"}));
  // TearDown() closes the fixture's window only, so this second one is closed here, while the exit
  // function that does nothing is still installed.
  window->Frame()->DestroyWindow();
}

TEST_F(MenuBarMenusTest, ViewLeavesOutWhatTheAdministratorHides) {
  // Hidden items leave no gap in the numbering. With the banner and both event log entries hidden,
  // "No toolbar" moves from 11004 up to 11001. The separators are given in each row too, as a
  // group that is hidden entirely must take its separator along.
  const struct {
    std::vector<menus::HiddenMenuItem> hidden;
    std::vector<std::string> lines;
  } cases[] = {
      {{},
       {"11000 &Options\tCtrl+O", "---", "11001 Show the &banner [checked]",
        "11002 Show the &event log [checked]", "11003 &Open the event log file [grey]", "---",
        "> Show &toolbar", "  11004 No toolbar [checked]", "  11005 Small icons",
        "  11006 Large icons", "  ---", "  11007 &Customize toolbar\u2026 [grey]", "---",
        "> &Skin", "  11008 default [checked]", "---", "11009 &Refresh\tF5"}},
      // No second separator after the switches.
      {{menus::kHiddenBanner, menus::kHiddenEventWindow, menus::kHiddenEventLogFile},
       {"11000 &Options\tCtrl+O", "---", "> Show &toolbar", "  11001 No toolbar [checked]",
        "  11002 Small icons", "  11003 Large icons", "  ---",
        "  11004 &Customize toolbar\u2026 [grey]", "---", "> &Skin", "  11005 default [checked]",
        "---", "11006 &Refresh\tF5"}},
      {{menus::kHiddenEventWindow, menus::kHiddenToolbar},
       {"11000 &Options\tCtrl+O", "---", "11001 Show the &banner [checked]",
        "11002 &Open the event log file [grey]", "---", "> &Skin", "  11003 default [checked]",
        "---", "11004 &Refresh\tF5"}},
      {{menus::kHiddenBanner, menus::kHiddenEventWindow, menus::kHiddenEventLogFile,
        menus::kHiddenToolbar, menus::kHiddenSkins},
       {"11000 &Options\tCtrl+O", "---", "11001 &Refresh\tF5"}},
  };
  for (const auto& c : cases) {
    HideMenuItems(c.hidden);
    const Built view = BuildForWindow(MENU_VIEW_POPUP);
    EXPECT_TRUE(view.result);
    EXPECT_EQ(Lines(view), c.lines);
  }
}

TEST_F(MenuBarMenusTest, HelpLeavesOutTheVersionCheckAndTheHomePageWhenHidden) {
  // Both separators stay in every row, since the online questions and the support entry are never
  // hidden here. Only the numbers close up: "About" goes from 11005 to 11004 and then to 11003.
  const struct {
    std::vector<menus::HiddenMenuItem> hidden;
    std::vector<std::string> lines;
  } cases[] = {
      {{},
       {"11000 &Help topics\tF1", "11001 Online &FAQ\tCtrl+Alt+F", "---", "11002 Check for a &new version\tCtrl+Alt+V",
        "11003 &Home page\tCtrl+Alt+H", "11004 &Contact support\tCtrl+Alt+C", "---", "11005 &About\tCtrl+Alt+A"}},
      {{menus::kHiddenVersionCheck},
       {"11000 &Help topics\tF1", "11001 Online &FAQ\tCtrl+Alt+F", "---", "11002 &Home page\tCtrl+Alt+H",
        "11003 &Contact support\tCtrl+Alt+C", "---", "11004 &About\tCtrl+Alt+A"}},
      {{menus::kHiddenHomePage, menus::kHiddenVersionCheck},
       {"11000 &Help topics\tF1", "11001 Online &FAQ\tCtrl+Alt+F", "---", "11002 &Contact support\tCtrl+Alt+C", "---",
        "11003 &About\tCtrl+Alt+A"}},
  };
  for (const auto& c : cases) {
    HideMenuItems(c.hidden);
    const Built help = BuildForWindow(MENU_HELP_POPUP);
    EXPECT_TRUE(help.result);
    EXPECT_EQ(Lines(help), c.lines);
  }
}

TEST_F(MenuBarMenusTest, WithoutAdministratorSettingsViewAndHelpAreNotBuilt) {
  // Covers the fixture's administrator settings with nothing for the length of this test, which is
  // not the same as settings that hide nothing.
  const test::ScopedGlobalObject none{CAdminSettings::ClassKey(), nullptr};
  for (const CID& key : {MENU_VIEW_POPUP, MENU_HELP_POPUP}) {
    const ScopedErrorContext context;
    EXPECT_FALSE(BuildForWindow(key).result);
    ASSERT_TRUE(context.HasError());
    EXPECT_NE(context.ErrorTexts()[0].find("CCreateMenuItemByObject::Create"), std::string::npos);
  }
}

TEST_F(MenuBarMenusTest, TheJobDropDownIsTheSelectedJobsMenuAndSelectsAJob) {
  // Beta is made the selected job, so that the expected menu and the check mark belong to the
  // second job and not to the one that is selected at the start.
  ASSERT_TRUE(profile_.Runner()->SetActiveAssociationByDefault(Job(1)));
  // Without a key the builder goes by the object it is given, here the job, and makes the job's
  // own menu. The drop-down must begin with exactly these lines.
  const Built own = Build(NullCID, window_.Peek(), Job(1));
  ASSERT_TRUE(own.result);
  const Built jobs = BuildForWindow(MENU_ASSOCIATION_POPUP);
  ASSERT_TRUE(jobs.result);
  std::vector<std::string> expected = own.lines;
  // Counts top-level items, whereas own.lines also counts the entries of sub-menus. The two
  // differ, so the items below are found by this number: the separator stands at ownEntries, Alpha
  // one further and Beta two further.
  const size_t ownEntries = own.root->m_Items.size();
  for (std::string line : {"---", " Alpha", " Beta [checked]"}) expected.push_back(line);
  std::vector<std::string> lines = jobs.lines;
  // The identifiers of the job entries follow the job menu's.
  for (size_t i = own.lines.size() + 1; i < lines.size(); ++i) lines[i] = lines[i].substr(5);
  EXPECT_EQ(lines, expected);

  // Choosing Alpha selects it; an entry of a job removed since selects nothing.
  CMenuItemDescrBase* alpha = jobs.root->m_Items.at(ownEntries + 1).Peek();
  alpha->ExecuteWhenAllowed();
  CSlnDoAssocSync* first = Job(0);
  EXPECT_EQ(InvokeGet(window_.Peek(), M_GetSelectedAssoc).GetPtr(), first);
  CMenuItemDescrBase* beta = jobs.root->m_Items.at(ownEntries + 2).Peek();
  // Keeps the job object alive after it has left the profile. The entry therefore cannot rely on
  // the object being gone; it must find that the profile no longer has this job.
  const CSPtr removed(Job(1));
  profile_.Runner()->RemoveAssociation(Job(1));
  const ScopedErrorContext context;
  beta->ExecuteWhenAllowed();
  // The selection stays with Alpha, which was chosen before, and the failed choice is reported
  // once as an internal failure.
  EXPECT_EQ(profile_.Runner()->GetActiveAssociationByDefault().Peek(), first);
  EXPECT_EQ(profile_.Runner()->GetProfileDoc()->GetCount(), 1);
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_NE(context.ErrorTexts()[0].find("General Error"), std::string::npos);
}

TEST_F(MenuBarMenusTest, TheTrayListsEveryJobAndGroup) {
  // The tray has its own range of identifiers, starting at 10000, and its captions come without
  // keys: "&Options" here, "&Options\tCtrl+O" in the View menu.
  EXPECT_EQ(Lines(BuildTray()),
            (std::vector<std::string>{"10000 Open the profile window [default]", "---",
                                      "10001 Analyze all [grey]", "10002 Synchronize all [grey]",
                                      "10003 Stop all [grey]", "10004 Pause background work [grey]",
                                      "---", "> Synchronize a job", "  10005 Alpha", "  10006 Beta",
                                      "> Synchronize a g&roup", "  10007 Team", "---",
                                      "10008 &Options", "10009 &Help topics", "---", "10010 Exit"}));
  // No jobs: the jobs' sub-menu is there and empty, the groups' greyed.
  Groups().RemoveAll();
  // Both pointers are taken before the loop removes anything, so the first removal cannot change
  // which job the second one means.
  for (CSlnDoAssocSync* job : {Job(1), Job(0)}) profile_.Runner()->RemoveAssociation(job);
  EXPECT_EQ(Lines(BuildTray()),
            (std::vector<std::string>{"10000 Open the profile window [default]", "---",
                                      "10001 Analyze all [grey]", "10002 Synchronize all [grey]",
                                      "10003 Stop all [grey]", "10004 Pause background work [grey]",
                                      "---", "> Synchronize a job", "> Synchronize a g&roup [grey]",
                                      "---", "10005 &Options", "10006 &Help topics", "---",
                                      "10007 Exit"}));
}

// The languages of a scratch application folder, read by a master of its own.
// A menu the page was given, as the lines above; the drop-down's entry of
// the bar, its serial and the identifier of each caption beside.
struct PageMenu {
  // Stays -1 when the page was not told an entry of the bar, as is the case for the bar itself.
  int bar = -1;
  uint32_t serial = 0;
  std::vector<std::string> lines;
  // Keyed by the full caption, with the tab and the key after it, as in "&About\tCtrl+Alt+A". If a
  // caption occurs twice, the later identifier replaces the earlier one.
  std::map<std::string, uint32_t> ids;
};

void AppendPageLines(const JsonValue& items, const std::string& indent, PageMenu& menu) {
  for (const auto& item : items.elements) {
    // Gives null for a member that is missing, so the code below can tell "not sent" from a value
    // that was sent.
    const auto member = [&](const char* name) -> const JsonValue* {
      const auto found = item->members.find(name);
      return found == item->members.end() ? nullptr : found->second.get();
    };
    if (member("separator")) {
      menu.lines.push_back(indent + "---");
      continue;
    }
    const std::string text = member("text") ? member("text")->text : "";
    const JsonValue* children = member("items");
    const JsonValue* id = member("id");
    std::string line = indent + (children ? ">" : std::to_string(id ? int64_t(id->number) : 0)) +
                       " " + text;
    // An entry counts as enabled only if the page is told so: a missing member and a false one
    // both give grey. For the check mark, being present is enough.
    if (!member("enabled") || !member("enabled")->flag) line += " [grey]";
    if (member("checked")) line += " [checked]";
    menu.lines.push_back(line);
    if (id) menu.ids[text] = static_cast<uint32_t>(id->number);
    if (children) AppendPageLines(*children, indent + "  ", menu);
  }
}

PageMenu PageMenuOf(const std::string& model) {
  PageMenu menu;
  const std::unique_ptr<JsonValue> parsed = JsonParse(model);
  // Text that is not JSON gives an empty menu, with bar -1 and serial 0.
  if (!parsed) return menu;
  if (const auto bar = parsed->members.find("bar"); bar != parsed->members.end())
    menu.bar = static_cast<int>(bar->second->number);
  // Serial and items are required: at() throws if one is missing, which fails the test instead of
  // passing for an empty menu.
  menu.serial = static_cast<uint32_t>(parsed->members.at("serial")->number);
  AppendPageLines(*parsed->members.at("items"), "", menu);
  return menu;
}

std::vector<std::string> Greyed(std::vector<std::string> lines) {
  // Adds the mark only where it is missing, so entries that were grey already do not get it twice,
  // and leaves separators as they are.
  for (std::string& line : lines)
    if (!line.ends_with(" [grey]") && !line.ends_with("---")) line += " [grey]";
  return lines;
}

TEST_F(MenuBarMenusTest, ThePageDrawsTheBarAndEachDropDownAsItOpens) {
  auto* frame = dynamic_cast<CProfileFrame*>(window_->Frame());
  ASSERT_TRUE(frame);
  host_.Load(frame->Window());
  const std::vector<std::string> bars = host_.CallsOf(kShimMenuBar);
  ASSERT_EQ(bars.size(), 1u);
  // The page gets the drop-downs as sub-menus without entries, hence ">" and no identifiers here.
  // Their contents are sent only when one is opened.
  EXPECT_EQ(PageMenuOf(bars[0]).lines,
            (std::vector<std::string>{"> &File", "> &Edit", "> &View", "> &Job", "> &Language",
                                      "> &Help"}));
  // The expected lines come from the builder used in the tests above, so the comparison is between
  // what the page is sent and what the menu draws.
  const std::vector<std::string> help = Lines(BuildForWindow(MENU_HELP_POPUP));
  // The page's word opens the drop-down once the loop turns.
  const auto open = [&](int index, int64_t chosen) {
    ScriptCallOutcome answer;
    // What the page will answer when it is asked to show the drop-down: the identifier of the
    // entry chosen, or 0 for none.
    answer.result = DaValue(chosen);
    host_.answers[std::string(kShimPopupMenu)] = answer;
    CPageSession::MemberCall call;
    call.window = frame->Window();
    call.handle = PageObjectTable::kWindowHandle;
    call.member = kShimMenuBarOpen;
    call.arguments = {DaValue(int64_t{index})};
    const size_t before = host_.CallsOf(kShimPopupMenu).size();
    // Stands in for the page reporting that a place in the bar was opened. The call must return
    // before a menu is shown, so the number of popup calls may not have changed yet.
    frame->OnMember(call);
    EXPECT_TRUE(host_.CallsOf(kShimPopupMenu).size() == before) << "not while the page waits";
    bool reached = false;
    // A marker queued behind the work that OnMember() posted: once it has run, that work has had
    // its turn. This also ends the wait when no menu is shown at all.
    CMessageLoop::Instance().Queue().PostCall([&] { reached = true; });
    EXPECT_TRUE(PumpUntil([&] { return reached; }));
    const std::vector<std::string> shown = host_.CallsOf(kShimPopupMenu);
    // If no call was added, nothing was shown, and an empty menu is returned instead of the last
    // one from an earlier opening.
    return shown.size() == before ? PageMenu() : PageMenuOf(shown.back());
  };

  const PageMenu first = open(5, 0);
  EXPECT_EQ(first.bar, 5);
  EXPECT_EQ(first.lines, help);
  // Nothing was chosen, so the popup menu is still held and the next opening can fall back on it.
  EXPECT_TRUE(LookupGlobalObject(C_CWinMenu_Popup).IsObject());
  {
    // Not built: the drop-down shows what it showed, greyed, and runs nothing.
    const test::ScopedGlobalObject none{CAdminSettings::ClassKey(), nullptr};
    const ScopedErrorContext context;
    // "About" is chosen by the identifier it had when the menu was enabled. As the menu is now
    // greyed, the About window must not appear.
    const PageMenu kept = open(5, first.ids.at("&About\tCtrl+Alt+A"));
    EXPECT_EQ(kept.lines, Greyed(help));
    EXPECT_FALSE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());
  }
  // No drop-down at the seventh place; the popup menu shown before is done with.
  EXPECT_EQ(open(6, 0).lines, std::vector<std::string>());
  EXPECT_FALSE(LookupGlobalObject(C_CWinMenu_Popup).IsObject());

  // A job entry of the Job drop-down chosen: that job is selected.
  ASSERT_EQ(InvokeGet(window_.Peek(), M_GetSelectedAssoc).GetPtr(), Job(0));
  // The first opening only serves to learn the identifiers. The second answers with Beta's, which
  // works because the same menu built again is numbered the same way.
  const PageMenu jobs = open(3, 0);
  ASSERT_TRUE(jobs.ids.contains("Beta"));
  const PageMenu again = open(3, jobs.ids.at("Beta"));
  EXPECT_EQ(InvokeGet(window_.Peek(), M_GetSelectedAssoc).GetPtr(), Job(1));
  EXPECT_FALSE(LookupGlobalObject(C_CWinMenu_Popup).IsObject()) << "its command has run";
  // A late choice from a drop-down replaced since runs nothing.
  EXPECT_FALSE(RunPopupMenuCommand(jobs.ids.at("Alpha"), jobs.serial));
  EXPECT_EQ(InvokeGet(window_.Peek(), M_GetSelectedAssoc).GetPtr(), Job(1));
  EXPECT_NE(again.serial, jobs.serial);
}

TEST(MenuBarLanguages, OneEntryPerCaptionInOrderTheCurrentCheckedTheFailedGrey) {
  test::ScratchApplicationFolder folder;
  const std::string unit = R"(<trans-unit id="menu_File"><source>File</source></trans-unit>)";
  folder.AddLanguageFile("en.xlf", test::XliffDocument("en", "en", unit));
  // Two codes that differ only in case, in two files, which needs a file system that tells such
  // names apart.
  folder.AddLanguageFile("de.xlf", test::XliffDocument("en", "de", unit));
  folder.AddLanguageFile("DE.xlf", test::XliffDocument("en", "de", unit));
  folder.AddLanguageFile("xq.xlf", test::XliffDocument("en", "xq", unit));
  folder.AddLanguageFile("fr.xlf", "not a language file");
  const CTTPtr<CLocMaster> master = test::NewLocMaster();
  const test::ScopedGlobalLocMaster global(master);
  // The failed attempt comes before the menu is built, and the French entry is greyed in it. The
  // language set next is the current one.
  EXPECT_FALSE(master->SetCulture("fr"));
  ASSERT_TRUE(master->SetCulture("DE"));
  const CTTPtr<CStdFunc> window(CreateObjectByClassKey(CStdFunc::ClassKey()));
  const Built languages = Build(MENU_LANGUAGE_POPUP, window.Peek(), window.Peek());
  EXPECT_TRUE(languages.result);
  // "DE" and "de" share a caption: the later code's entry stays, checked
  // for the current "DE"; the code the table lacks is its own caption.
  EXPECT_EQ(Lines(languages), (std::vector<std::string>{"11000 English", "11001 French [grey]",
                                                         "11002 German [checked]", "11003 xq"}));
  std::string code;
  // The caption cannot show which of the two codes was kept, so the argument the entry would pass
  // on is read. In byte order "DE" sorts before "de", which makes "de" the later one.
  GetStringObjectText(
      static_cast<CUserCommandOneArgMenuItem*>(languages.root->m_Items.at(2).Peek())->m_ArgValue,
      code);
  EXPECT_EQ(code, "de");
}

TEST(MenuBarSkins, EachInstalledSkinTheCurrentOneCheckedWhateverItsCase) {
  test::ScratchApplicationFolder folder;
  // Each folder below "skins" stands for an installed skin, and its name is the caption, spelled
  // as on disk.
  for (const char* skin : {"Blue", "default"})
    std::filesystem::create_directories(folder.Root() / "skins" / skin);
  // No language file: the captions are the keys, whatever texts an earlier test left.
  const test::ScopedGlobalLocMaster noTexts{test::NewLocMaster()};
  const CTTPtr<CSkinSupport> skins(CreateObjectByClassKey(CSkinSupport::ClassKey()));
  const test::ScopedGlobalObject installedSkins{CSkinSupport::ClassKey(), skins.Peek()};
  const CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  const test::ScopedAppSettings installedSettings{settings.Peek()};
  // Spelled unlike the folder "Blue" on purpose: the check mark must still find it, and the
  // caption must keep the folder's spelling.
  settings->Skin->ResetValue("BLUE");
  const CTTPtr<CStdFunc> window(CreateObjectByClassKey(CStdFunc::ClassKey()));
  const CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  // Called directly and not by a key, so the root holds the skins' sub-menu alone, and its first
  // skin gets the first identifier, 11000.
  ASSERT_TRUE(menus::CreateSkinsMenu(CWPtr(window.Peek()), *root.Peek()));
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  menu->SetMenuIDRange(kFirstMenuBarID, kLastMenuBarID);
  std::vector<std::string> lines;
  AppendLines(menu->BuildMenu(root), "", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"> menu_Skin", "  11000 Blue [checked]",
                                              "  11001 default"}));
}

}  // namespace
}  // namespace qv
