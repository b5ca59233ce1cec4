/*
 * Runs CWinMenu over item trees that the tests build in memory, without a real menu on the screen.
 * A test appends entries to a root popup and hands it to BuildMenu, which numbers the commands and
 * returns plain entries to compare. It then sends a number back together with the menu's serial,
 * as a pick would, and reads the run counters. BuildMenu has to come first, because a command
 * finds its item by the number given there. The shown popup, the accelerator table and the count
 * of open menus are shared by the whole process, so the tests install them by scope or in paired
 * calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "platform/MessageQueue.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuItemCharacteristics.h"
#include "ui/menus/WinMenu.h"

namespace {

// An entry that counts its runs; visible and enabled as the test sets it.
class CCountingMenuEntry : public CMenuItemStaticEnableState {
  QV_DECLARE_CLASS(CCountingMenuEntry, CMenuItemStaticEnableState)
 public:
  // Reads the field anew on each call, so a test can also hide an entry after its menu was built.
  int IsVisible() override { return visible; }
  void ExecuteImpl() override { ++runs; }

  int visible = 1;
  int runs = 0;
};

// An entry that answers for an item class of the characteristics table.
class CEntryOfClass : public CMenuItemStaticEnableState {
 public:
  // The accelerator of a caption is chosen by this key, so one test type can answer for any row of
  // the table.
  CID GetClassKey() const override { return itemClass; }
  CID itemClass;
};

}  // namespace

QV_REGISTER_CLASS(CCountingMenuEntry)

namespace qv {
namespace {

using menus::AppendNewItem;
using menus::NewItem;

// The reference lasts as long as the popup holds the entry, so each test keeps its root in a
// CTTPtr for as long as it uses the counters.
CCountingMenuEntry& AppendCounting(CMenuItemPopup& popup, const std::string& caption) {
  CCountingMenuEntry& entry = AppendNewItem<CCountingMenuEntry>(popup);
  entry.SetCaption(caption);
  return entry;
}

// Both ends of the range belong to it: the default has room for 1000 commands, and 10000 to 10002
// has room for three.
CTTPtr<CWinMenu> PopupMenu(uint32_t first = 10000, uint32_t last = 10999) {
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  menu->SetMenuIDRange(first, last);
  return menu;
}

// One line per entry: its kind, identifier, label and marks, sub-entries indented.
void Describe(const std::vector<MenuEntry>& entries, std::vector<std::string>& lines,
              const std::string& indent = "") {
  for (const MenuEntry& entry : entries) {
    std::string line = indent;
    // A separator has no label to show. Its identifier is printed all the same, so that a number
    // wrongly given to it would fail the comparison.
    if (entry.separator) {
      line += "separator id=" + std::to_string(entry.id);
    } else {
      line += (entry.submenu ? "popup " : "entry ") + std::to_string(entry.id) + " " + entry.label;
      // The marks are added in a fixed order, greyed, checked, default, and the expected lines
      // must keep to it.
      if (!entry.enabled) line += " greyed";
      if (entry.checked) line += " checked";
      if (entry.isDefault) line += " default";
    }
    lines.push_back(line);
    // Each level adds two spaces, so an entry inside a popup of the root reads "  entry 10001
    // inner greyed". An entry without children adds nothing here, which ends the recursion.
    Describe(entry.children, lines, indent + "  ");
  }
}

// Only visible commands use up a number; separators and popups show 0. Numbering enters a nested
// popup before it goes on with the next entry of the root: first 10000, inner 10001, checked
// 10002, default 10003.
TEST(WinMenu, CommandEntriesTakeTheIdentifiersOfTheRangeInOrder) {
  CTTPtr<CMenuItemPopup> root = NewItem<CMenuItemPopup>();
  AppendCounting(*root.Peek(), "first");
  AppendMenuSeparator(*root.Peek());
  // The hidden entry is missing from the result and leaves no gap: the next command, inner, gets
  // 10001.
  AppendCounting(*root.Peek(), "hidden").visible = 0;
  CMenuItemPopup& empty = AppendNewItem<CMenuItemPopup>(*root.Peek());
  empty.SetCaption("empty");
  // A popup without entries is still listed; this state is what makes it greyed.
  empty.m_nEnabledMenuItem = 0;
  CMenuItemPopup& nested = AppendNewItem<CMenuItemPopup>(*root.Peek());
  nested.SetCaption("nested");
  // Greyed is not hidden: the entry stays in the menu and takes 10001.
  AppendCounting(nested, "inner").m_nEnabledMenuItem = 0;
  AppendCounting(nested, "checked").m_nCheckedMenuItem = 1;
  AppendCounting(*root.Peek(), "default").m_nDefaultMenuItem = 1;

  CTTPtr<CWinMenu> menu = PopupMenu();
  std::vector<std::string> lines;
  Describe(menu->BuildMenu(root), lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "entry 10000 first",
                       "separator id=0",
                       "popup 0 empty greyed",
                       "popup 0 nested",
                       "  entry 10001 inner greyed",
                       "  entry 10002 checked checked",
                       "entry 10003 default default",
                   }));
  // BuildMenu also writes the number on the item itself, here on "checked", the last one of the
  // nested popup.
  EXPECT_EQ(GetLastMenuItem(nested)->m_nAssignedMenuID, 10002);
}

TEST(WinMenu, OnceTheRangeIsUsedUpFurtherEntriesAreLeftOutWithAGeneralError) {
  CTTPtr<CMenuItemPopup> root = NewItem<CMenuItemPopup>();
  std::vector<CCountingMenuEntry*> entries;
  for (const char* caption : {"a", "b", "c", "d"})
    entries.push_back(&AppendCounting(*root.Peek(), caption));
  // Three numbers for four entries: a, b and c take 10000 to 10002, and d finds none left.
  CTTPtr<CWinMenu> menu = PopupMenu(10000, 10002);
  {
    // Opened before the menu is built, so that the error raised by BuildMenu is found in it.
    const ScopedErrorContext context;
    EXPECT_TRUE(menu->BuildMenu(root).empty()) << "a menu with a pending error is not shown";
    ASSERT_TRUE(context.HasError());
    EXPECT_NE(context.ErrorTexts().front().find("CWinMenu::AddItemToCMenu"), std::string::npos);
  }
  // An item that was given no number keeps 0.
  EXPECT_EQ(entries[3]->m_nAssignedMenuID, 0);
  // BuildMenu returned nothing to show, yet the numbers it gave out before the error still lead to
  // their items.
  menu->ExecuteMenuCommand(10002, menu->Serial());
  EXPECT_EQ(entries[2]->runs, 1) << "the last identifier stays the entry's it was given to";
  EXPECT_EQ(entries[3]->runs, 0);
}

TEST(WinMenu, ACommandRunsOnlyForAKnownIdentifierAnAllowedItemAndItsOwnMenu) {
  CTTPtr<CMenuItemPopup> root = NewItem<CMenuItemPopup>();
  CCountingMenuEntry& allowed = AppendCounting(*root.Peek(), "allowed");
  CCountingMenuEntry& disabled = AppendCounting(*root.Peek(), "disabled");
  CCountingMenuEntry& hidden = AppendCounting(*root.Peek(), "turns hidden");
  CCountingMenuEntry& keyless = AppendCounting(*root.Peek(), "no key");
  CTTPtr<CWinMenu> menu = PopupMenu();
  // All four must be in the menu at this point to hold 10000 to 10003. Their states change only
  // afterwards, so what is tested is the check made when a command arrives, not the one made while
  // building.
  ASSERT_EQ(menu->BuildMenu(root).size(), 4u);
  disabled.m_nEnabledMenuItem = 0;
  hidden.visible = 0;
  keyless.m_UserCommandID = NullCID;
  // Its serial also serves below as the serial of a foreign menu.
  CTTPtr<CWinMenu> never = PopupMenu();
  never->ExecuteMenuCommand(10000, never->Serial());  // a menu that added nothing

  // allowedRuns is the total after the row, not the runs of that row. The only row that may run
  // the entry comes last, so each earlier one must leave the counter at 0. 9999 lies below the
  // range, and 10004 lies inside it but was given to no entry. 10001 to 10003 are the disabled,
  // the hidden and the keyless entry.
  const struct {
    uint32_t id;
    bool ownSerial;
    int allowedRuns;
  } cases[] = {
      {10000, false, 0}, {9999, true, 0},  {10004, true, 0}, {10001, true, 0},
      {10002, true, 0},  {10003, true, 0}, {10000, true, 1},
  };
  for (const auto& c : cases) {
    menu->ExecuteMenuCommand(c.id, c.ownSerial ? menu->Serial() : never->Serial());
    EXPECT_EQ(allowed.runs, c.allowedRuns) << c.id;
  }
  // The counters only go up, so a sum of 0 means that none of the three ran.
  EXPECT_EQ(disabled.runs + hidden.runs + keyless.runs, 0);
  // The first row of the table proves something only if the two serials differ.
  EXPECT_NE(menu->Serial(), never->Serial());
}

// Both menus number their first entry 10000, so the number alone cannot tell them apart. The
// serial has to.
TEST(WinMenu, ACommandOfAReplacedPopupMenuIsIgnored) {
  CTTPtr<CMenuItemPopup> firstRoot = NewItem<CMenuItemPopup>();
  CCountingMenuEntry& firstEntry = AppendCounting(*firstRoot.Peek(), "first menu");
  CTTPtr<CWinMenu> first = PopupMenu();
  first->BuildMenu(firstRoot);
  CTTPtr<CMenuItemPopup> secondRoot = NewItem<CMenuItemPopup>();
  CCountingMenuEntry& secondEntry = AppendCounting(*secondRoot.Peek(), "second menu");
  CTTPtr<CWinMenu> second = PopupMenu();
  second->BuildMenu(secondRoot);
  // Makes the second menu the one that is shown; the first is no longer registered, only its
  // serial is still known.
  test::ScopedGlobalObject shown(C_CWinMenu_Popup, second.Peek());

  // The stale serial runs neither entry and must leave the shown menu registered, or the valid
  // pick that follows would find no menu.
  RunPopupMenuCommand(10000, first->Serial());
  EXPECT_EQ(firstEntry.runs + secondEntry.runs, 0);
  EXPECT_TRUE(LookupGlobalObject(C_CWinMenu_Popup).IsObject());
  RunPopupMenuCommand(10000, second->Serial());
  EXPECT_EQ(secondEntry.runs, 1);
  EXPECT_FALSE(LookupGlobalObject(C_CWinMenu_Popup).IsObject()) << "cleared once it ran";
}

TEST(WinMenu, CaptionsCarryTheAcceleratorOfTheirClassUnlessATrayMenuIsOpen) {
  CTTPtr<CMenuItemCharacteristics> table(CreateObjectByClassKey(CMenuItemCharacteristics::ClassKey()));
  // Captions take their accelerators from the table installed under this key, so the two rows
  // added below count as well.
  test::ScopedGlobalObject installed(CMenuItemCharacteristics::ClassKey(), table.Peek());
  // The word holds the key code with the modifier flags added by OR. 0x87 is the code of F24, and
  // the modifiers are written as Shift, Ctrl, Alt.
  table->AddRow(CID("C_CTestAllModifiers"), 0x87 | kKeyShift | kKeyCtrl | kKeyAlt);
  // The code of a letter has no entry among the key names, so the character itself is shown:
  // "Shift+A".
  table->AddRow(CID("C_CTestUnnamedKey"), 'A' | kKeyShift);
  const struct {
    const char* itemClass;
    const char* accelerator;  // empty: none
  } cases[] = {
      {"C_CMenuItemAnalyzeAll", ""},
      {"C_CMenuItemSynchronizeAll", ""},
      {"C_CMenuItemStopAll", ""},
      {"C_CMenuItemOptions", "Ctrl+O"},
      {"C_CMenuItemCloseToSystemTray", "Ctrl+M"},
      {"C_CMenuItemExitApplication", ""},
      {"C_CMenuItemCurrentAnalyze", "Ctrl+A"},
      {"C_CMenuItemCurrentSynchronize", "Ctrl+S"},
      {"C_CMenuItemCurrentStop", "Ctrl+Break"},
      {"C_CMenuItemNewAssociation", "Ctrl+N"},
      {"C_CMenuItemRemoveAssociation", "Ctrl+D"},
      {"C_CMenuItemRenameAssociation", "Ctrl+R"},
      {"C_CMenuItemCreateFindSyncItems", "Ctrl+F"},
      {"C_CMenuItemRefresh", "F5"},
      {"C_CMenuItemHelpTopics", "F1"},
      {"C_CMenuItemOnlineFAQ", "Ctrl+Alt+F"},
      {"C_CMenuItemNewVersionCheck", "Ctrl+Alt+V"},
      {"C_CMenuItemGoToHomePage", "Ctrl+Alt+H"},
      {"C_CMenuItemContactSupport", "Ctrl+Alt+C"},
      {"C_CMenuItemAbout", "Ctrl+Alt+A"},
      {"C_CMenuItemVisibleBanner", ""},
      {"C_CMenuItemImportAssocSettings", ""},
      {"C_CMenuItemNotInTheTable", ""},
      {"C_CTestAllModifiers", "Shift+Ctrl+Alt+F24"},
      {"C_CTestUnnamedKey", "Shift+A"},
  };
  CTTPtr<CWinMenu> menu = PopupMenu();
  for (const auto& c : cases) {
    CEntryOfClass entry;
    entry.PostConstruct();
    entry.itemClass = CID(c.itemClass);
    entry.SetCaption("&Entry");
    // A tab parts the label from the accelerator, as in "&Entry", tab, "Ctrl+O". Without an
    // accelerator there is no tab either.
    const std::string expected =
        *c.accelerator ? std::string("&Entry\t") + c.accelerator : "&Entry";
    std::string caption;
    GetStringObjectText(DaValue(menu->GetCaptionMenu(&entry)), caption);
    EXPECT_EQ(caption, expected) << c.itemClass;
    // A count above zero stands for an open tray menu. The decrement must follow before the next
    // row, which would otherwise lose its accelerator as well.
    CWinMenu::IncrementOpenMenuCount();
    GetStringObjectText(DaValue(menu->GetCaptionMenu(&entry)), caption);
    CWinMenu::DecrementOpenMenuCount();
    EXPECT_EQ(caption, "&Entry") << c.itemClass << " in the tray";
  }
}

TEST(WinMenu, AnEntryWithoutCaptionIsLeftOutWithAGeneralError) {
  CTTPtr<CMenuItemPopup> root = NewItem<CMenuItemPopup>();
  AppendNewItem<CCountingMenuEntry>(*root.Peek());
  const ScopedErrorContext context;
  // The whole menu comes back empty because of the pending error, as with a range that is used up;
  // only the function named in the error text differs.
  EXPECT_TRUE(PopupMenu()->BuildMenu(root).empty());
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find("CWinMenu::GetCaptionMenu"), std::string::npos);
}

// Different codes may share a name, such as 0x0C and 0x65 for "Num 5". Function keys end at F24,
// so 0x88 has none, and neither has the letter 0x41.
TEST(WinMenu, KeysHaveTheirNamesAndOthersNone) {
  const struct {
    uint16_t code;
    const char* name;  // null: none
  } cases[] = {
      {0x03, "Break"}, {0x08, "Backspace"}, {0x0C, "Num 5"}, {0x65, "Num 5"},  {0x0A, nullptr},
      {0x1B, "Esc"},   {0x2A, "PrnScrn"},   {0x2C, "PrnScrn"}, {0x5E, nullptr}, {0x6B, "Gray +"},
      {0x70, "F1"},    {0x87, "F24"},       {0x88, nullptr}, {0xC0, "~"},     {0xDC, "\\"},
      {0xE5, "IME Process"}, {0x41, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = GetAcceleratorKeyName(c.code);
    // A std::string must not be made from a null pointer, so a missing name is compared as
    // "(none)" on both sides.
    EXPECT_EQ(name ? std::string(name) : "(none)", c.name ? c.name : "(none)") << c.code;
  }
}

// The search compares the whole word, modifiers included: S with Ctrl finds a class, S alone finds
// none.
TEST(WinMenu, TheTableFindsTheClassOfAnAcceleratorWord) {
  const CTTPtr<CMenuItemCharacteristics> table(CreateObjectByClassKey(CMenuItemCharacteristics::ClassKey()));
  EXPECT_EQ(table->FindByAccelerator('S' | kKeyCtrl), CID("C_CMenuItemCurrentSynchronize"));
  EXPECT_EQ(table->FindByAccelerator(0x03 | kKeyCtrl), CID("C_CMenuItemCurrentStop"));
  EXPECT_EQ(table->FindByAccelerator('S'), NullCID);
  EXPECT_EQ(table->FindByAccelerator(0), NullCID) << "the word of the classes without one";
}

TEST(WinMenu, OutsideTextKeepsEveryCharacterInThePageModelAndTheTrayLabel) {
  CTTPtr<CMenuItemPopup> root = NewItem<CMenuItemPopup>();
  AppendCounting(*root.Peek(), "<b>&x_y</b>");
  CTTPtr<CWinMenu> menu = PopupMenu();
  const std::vector<MenuEntry> entries = menu->BuildMenu(root);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, "<b>&x_y</b>");
  // The 7 is the serial handed in and comes back in the model. The markup characters and the
  // ampersand stay as they are.
  EXPECT_EQ(PageMenuModel(entries, 7),
            R"({"serial":7,"items":[{"text":"<b>&x_y</b>","id":10000,"enabled":true}]})");
  // The ampersand that marks the access key becomes an underscore, and a real underscore is
  // doubled to stay visible: "&x_y" turns into "_x__y".
  EXPECT_EQ(DbusMenuLabel(entries[0].label), "<b>_x__y</b>");
  // A doubled ampersand is a literal one. The rest, "_&_", gives two underscores, one and two
  // again, five in all.
  EXPECT_EQ(DbusMenuLabel("a && b_&_"), "a & b_____");
}

}  // namespace
}  // namespace qv
