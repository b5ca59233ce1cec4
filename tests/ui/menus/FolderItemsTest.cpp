// The folder, trash, toolbar and find entries: what they offer and what the
// desktop opener or the settings receive.
#include <gtest/gtest.h>

#include "framework/errors/ErrorReporting.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/localisation/LocText.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/FolderRun.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "ui/menus/FolderItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarItems.h"
#include "ui/options/OptionMenuItems.h"

namespace qv::test {
namespace {

// The path is the only thing the entry is given, and no popup or job is needed to ask or run it.
CTTPtr<CMenuItemOpenFolder> FolderEntry(const std::string& path) {
  CTTPtr<CMenuItemOpenFolder> entry = menus::NewItem<CMenuItemOpenFolder>();
  entry->m_sFolderPath = path;
  return entry;
}

TEST(FolderItems, AFolderIsOfferedWhileItIsThereAndAShareAlways) {
  ScratchFolder scratch;
  // A folder that was never created and a relative path are both greyed, while the share is
  // offered although its host cannot be reached.
  const struct {
    std::string path;
    int enabled;
  } cases[] = {
      {scratch.Path(), 1},
      {scratch / "missing", 0},
      {"relative/folder", 0},
      // Not asked of the network, which may not even be there.
      {"\\\\unreachable.invalid\\share\\photos", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderEntry(c.path)->IsEnabled(), c.enabled) << c.path;
}

TEST(FolderItems, TheOpenerGetsTheFolderTheShareAddressOrTheTrash) {
  ScratchFolder scratch;
  // The choices are kept as functions so that none runs before its own opener is in place. In the
  // share case the leading double backslash becomes the scheme and the other backslashes become
  // slashes.
  const struct {
    std::function<void()> choose;
    std::string received;
  } cases[] = {
      {[&] { FolderEntry(scratch.Path())->ExecuteWhenAllowed(); }, "1|" + scratch.Path()},
      {[] { FolderEntry("\\\\unreachable.invalid\\share\\a\\b")->ExecuteWhenAllowed(); },
       "1|smb://unreachable.invalid/share/a/b"},
      {[] { menus::NewItem<CMenuItemOpenRecycleBin>()->ExecuteWhenAllowed(); }, "1|trash:///"},
  };
  for (const auto& c : cases) {
    // Made before the choice and new for each case, so what it received comes from that choice
    // alone.
    FakeOpener opener;
    c.choose();
    EXPECT_EQ(opener.Received(), c.received);
  }
}

TEST(FolderItems, EachToolbarChoiceIsCheckedWhileTheOptionHoldsItAndStoresIt) {
  CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  // The settings object is declared first and so outlives its installation as the application's
  // settings.
  const ScopedAppSettings installed(settings.Peek());
  const ScopedErrorContext errors;
  CIntOptionNode* option = settings->ShowToolBarInProfile.Peek();
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  for (int32_t mode : {CMenuItemShowToolbar::kHidden, CMenuItemShowToolbar::kSmallIcons,
                       CMenuItemShowToolbar::kLargeIcons}) {
    // The option is set before the entries are built, because their check marks are compared with
    // this mode.
    option->SetIntValue(mode);
    // Removes the entries of the previous mode, so that positions 0 to 2 belong to this one.
    popup->m_Items.clear();
    for (int32_t choice : {CMenuItemShowToolbar::kHidden, CMenuItemShowToolbar::kSmallIcons,
                           CMenuItemShowToolbar::kLargeIcons})
      ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemShowToolbar>(*popup.Peek(), choice,
                                                              CID("option_toolbar_small_icon")));
    // The position doubles as the mode's value, which relies on hidden, small and large being 0, 1
    // and 2. Exactly one of the three entries is checked for each mode.
    for (int32_t choice = 0; choice < 3; ++choice)
      EXPECT_EQ(popup->m_Items[choice]->m_nCheckedMenuItem, choice == mode ? 1 : 0) << mode;
    EXPECT_EQ(menus::NewItem<CMenuItemCustomizeToolbar>()->IsEnabled(), mode == 0 ? 0 : 1);
  }
  // The popup still holds the entries of the last round, where the option was set to large icons.
  // Running the middle entry must therefore really change the stored value.
  popup->m_Items[1]->ExecuteWhenAllowed();
  EXPECT_EQ(option->IntValue(), CMenuItemShowToolbar::kSmallIcons);
  EXPECT_FALSE(errors.HasError());
}

TEST(FolderItems, TheCustomiseEntryIsCaptionedByItsOwnKey) {
  EXPECT_EQ(menus::NewItem<CMenuItemCustomizeToolbar>()->Caption(),
            GetLocText(CID("menu_Show CustomizeToolbar")));
  // The two keys look alike. If their texts were equal, the check above could not tell which key
  // the entry uses.
  EXPECT_NE(menus::NewItem<CMenuItemCustomizeToolbar>()->Caption(),
            GetLocText(CID("menu_Customize Toolbar")));
}

TEST(FolderItems, FindIsGreyedForAJobWithoutMessages) {
  FolderRun run;
  // A run makes the administrator settings it reads; they go with the test.
  const ScopedGlobalObject adminSettings(CAdminSettings::ClassKey(), nullptr);
  run.IgnoreWarnings();
  CTTPtr<CMenuItemCreateFindSyncItems> find = menus::NewItem<CMenuItemCreateFindSyncItems>();
  // The entry is initialised once and asked twice, so the second answer shows that it looks at the
  // job again each time.
  find->Initialize(DaValue::Weak(run.job.Peek()));
  EXPECT_EQ(find->IsEnabled(), 0);
  Put(run.L(), {{"a.txt", "alpha"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  EXPECT_EQ(find->IsEnabled(), 1);
  // Stops the job while the administrator settings are still in place; they are declared after run
  // and so are destroyed before it.
  run.Stop();
}

}  // namespace
}  // namespace qv::test
