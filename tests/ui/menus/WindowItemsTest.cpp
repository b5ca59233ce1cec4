// The window, help and web items: the web pages reach the desktop's opener
// with their addresses, the windows exist once, and the options items are
// refused while the administrator's settings are in force.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/profile/AllProfileWnds.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "settings/model/SettingsStateMaster.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "ui/AboutHandle.h"
#include "ui/menus/ApplicationItems.h"
#include "ui/menus/HelpItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/WindowItems.h"
#include "ui/options/OptionMenuItems.h"

namespace {

// Stands for an open window: counts how often it was brought to the front.
class CCountingWindow : public CWindowObject {
  QV_DECLARE_CLASS(CCountingWindow, CWindowObject)
 public:
  // Only counts, so a test can tell a raised window from an untouched one without a real window.
  void BringCWndToTop() override { ++raised; }
  int raised = 0;
};

}  // namespace

QV_REGISTER_CLASS(CCountingWindow)

namespace qv::test {
namespace {

constexpr char kSite[] = "http://127.0.0.1:9";
// Ends with a slash, unlike the site above: the expected addresses add "/faq.html" to the one and
// "versioncheck.php?" to the other.
constexpr char kUpdateSite[] = "http://127.0.0.1:9/update/";

// Runs one new item of the given type and returns what the desktop's opener received from it. The
// check for errors is made here, so that callers only compare the text.
template <typename Item>
std::string OpenedBy() {
  // Must exist before the item runs, as it takes the place of the real opener for the length of
  // this call.
  FakeOpener opener;
  CTTPtr<Item> item = menus::NewItem<Item>();
  const ScopedErrorContext context;
  item->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());
  return opener.Received();
}

TEST(WindowItems, EachWebItemOpensItsPageOfTheSite) {
  // Both variables are set before an item runs and put back at the end of the test.
  const ScopedEnvironment site("QUELVAR_SITE", kSite);
  const ScopedEnvironment update("QUELVAR_UPDATE_SITE", kUpdateSite);
  EXPECT_EQ(OpenedBy<CMenuItemOnlineFAQ>(), std::string("1|") + kSite + "/faq.html?a=1");
  EXPECT_EQ(OpenedBy<CMenuItemGoToHomePage>(), std::string("1|") + kSite + "/?a=1");
  EXPECT_EQ(OpenedBy<CMenuItemContactSupport>(), std::string("1|") + kSite + "/contact.html?a=1");
  // Only the start is compared; what follows the question mark is left open.
  EXPECT_TRUE(OpenedBy<CMenuItemNewVersionCheck>().starts_with(std::string("1|") + kUpdateSite +
                                                                "versioncheck.php?"));
}

TEST(WindowItems, AMissingHelpFileIsAnErrorNamingItsPath) {
  const std::string& path = CThreadGlobals::Instance().HelpFilePath();
  // The path depends on where the test runs. With a real help file there, the item would have
  // nothing to complain about.
  if (std::filesystem::exists(path)) GTEST_SKIP() << path << " exists here";
  CTTPtr<CMenuItemHelpTopics> item = menus::NewItem<CMenuItemHelpTopics>();
  const ScopedErrorContext context;
  item->ExecuteWhenAllowed();
  ASSERT_TRUE(context.HasError());
  bool named = false;
  // Any of the collected texts may name the path, so a hit is kept with |= while the rest are
  // looked at.
  for (const std::string& text : context.ErrorTexts()) named |= text.find(path) != std::string::npos;
  EXPECT_TRUE(named) << context.ErrorTexts().front();
}

TEST(WindowItems, HelpTopicsOpensTheHelpFileOfTheApplicationFolder) {
  ScratchFolder scratch;
  // The space in the name is the point of this folder: it has to arrive as %20 in the address.
  const std::string application = scratch / "Quelvar Suite";
  std::filesystem::create_directory(application);
  CThreadGlobals& globals = CThreadGlobals::Instance();
  // A copy, so that the old folder is still known once SetBaseFolder has replaced it.
  const std::string saved = globals.BaseFolder();
  globals.SetBaseFolder(application);
  // Asked for only after the base folder was set, because the path is made from that folder.
  const std::string path = globals.HelpFilePath();
  { std::ofstream(path) << "help"; }
  const std::string opened = OpenedBy<CMenuItemHelpTopics>();
  // The folder belongs to the whole process, so it is put back as soon as the item has run, ahead
  // of the comparisons.
  globals.SetBaseFolder(saved);
  // The opener gets the file as an address, the space of its folder escaped.
  EXPECT_EQ(path, application + "/quelvar.chm");
  // The parent folder is taken over unescaped and only the last part is written in its escaped
  // form, so the space is expected in that one place.
  const std::string folderPart = application.substr(0, application.rfind('/'));
  EXPECT_EQ(opened, "1|file://" + folderPart + "/Quelvar%20Suite/quelvar.chm");
}

class WindowItemsTest : public ::testing::Test {
 protected:
  // Ours, so that a test starts without the settings' state of another.
  ScopedGlobalObject settingsState{CSettingsStateMaster::ClassKey(), nullptr};
  // Collects the message boxes instead of showing them, so that a refusal can be counted and its
  // text compared.
  RecordingErrorBox errorBox;
};

// An object registered under the key of its window is what the items take for an open window. Each
// round registers one under one key, picks the matching item twice and expects two raises of that
// same object.
TEST_F(WindowItemsTest, AnOpenWindowIsBroughtToTheFrontOnEveryPick) {
  for (const CID& window : {C_COptionHandle, CAboutHandle::ClassKey()}) {
    CTTPtr<CCountingWindow> open(CreateObjectByClassKey(CCountingWindow::ClassKey()));
    const ScopedGlobalObject installed(window, open.Peek());
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemOptions>(*root.Peek()));
    ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemAbout>(*root.Peek()));
    // Both items are in the menu in each round; the window key on the item decides which one is
    // picked.
    for (const CTTPtr<CMenuItemDescrBase>& item : root->m_Items)
      if (static_cast<CMenuItemWndHandle*>(item.Peek())->m_WndClassID == window)
        for (int pick = 0; pick < 2; ++pick) item->ExecuteWhenAllowed();
    EXPECT_EQ(open->raised, 2) << window.ToString();
    EXPECT_EQ(LookupGlobalObject(window).GetPtr(), open.Peek()) << "no second window";
  }
  EXPECT_TRUE(errorBox.shown.empty());
}

TEST_F(WindowItemsTest, AdministeredSettingsRefuseTheOptionsItemsButNotAbout) {
  // Set before the picks; the items are still appended to the menu as usual and refuse only when
  // they are run.
  SetSettingsState(kSettingsStateAdministered);
  CTTPtr<CCountingWindow> options(CreateObjectByClassKey(CCountingWindow::ClassKey()));
  CTTPtr<CCountingWindow> about(CreateObjectByClassKey(CCountingWindow::ClassKey()));
  // Both windows are open, so a refused item shows as a window that was not raised, and not merely
  // as one that was never made.
  const ScopedGlobalObject installedOptions(C_COptionHandle, options.Peek());
  const ScopedGlobalObject installedAbout(CAboutHandle::ClassKey(), about.Peek());
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  // The item needs some object as its node; this one is never raised or counted.
  CTTPtr<CStdFunc> node(CreateObjectByClassKey(CCountingWindow::ClassKey()));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemOptions>(*root.Peek()));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemSpecificOptions>(*root.Peek(), CWPtr(node.Peek()),
                                                              NewStringObject("Job options")));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemAbout>(*root.Peek()));
  // Three picks: the two options items are refused with one box each, and About raises its window.
  for (const CTTPtr<CMenuItemDescrBase>& item : root->m_Items) item->ExecuteWhenAllowed();
  EXPECT_EQ(options->raised, 0);
  EXPECT_EQ(about->raised, 1);
  ASSERT_EQ(errorBox.shown.size(), 2u);
  for (const ErrorBoxRequest& shown : errorBox.shown)
    EXPECT_EQ(shown.text, LocalizedText(CID("msg_admin_settings")));
}

TEST(WindowItems, AJobsOptionsItemNeedsItsNodeAndItsCaption) {
  CTTPtr<CStdFunc> node(CreateObjectByClassKey(CCountingWindow::ClassKey()));
  // Leaving out either the node or the caption makes the append return false, and the menu must
  // then stay empty.
  const struct {
    bool node, caption, appended;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    const bool appended = AppendMenuItemOfClass<CMenuItemSpecificOptions>(
        *root.Peek(), c.node ? CWPtr(node.Peek()) : CWPtr(),
        c.caption ? NewStringObject("Photos") : CSPtr());
    // On failure the two flags are printed side by side: 01 is the row without a node, 10 the one
    // without a caption.
    EXPECT_EQ(appended, c.appended) << c.node << c.caption;
    ASSERT_EQ(root->m_Items.size(), c.appended ? 1u : 0u);
    if (c.appended) {
      EXPECT_EQ(root->m_Items[0]->Caption(), "Photos");
    }
  }
}

TEST(WindowItems, ClosingToTheTrayWithoutProfileWindowsChangesNothing) {
  // Registers nothing under the key for the length of the test, whatever was there before.
  const ScopedGlobalObject noWindows(CAllProfileWnds::ClassKey(), nullptr);
  CTTPtr<CMenuItemCloseToSystemTray> item = menus::NewItem<CMenuItemCloseToSystemTray>();
  const ScopedErrorContext context;
  item->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());
  // The item must not create the profile windows just to hide them.
  EXPECT_FALSE(LookupGlobalObject(CAllProfileWnds::ClassKey()).GetPtr());
}

}  // namespace
}  // namespace qv::test
