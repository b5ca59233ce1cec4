// The toolbar loads three icons of each item, its number n and n+1 and n+2
// (normal, hot, disabled): every item's number is its own, and no two items'
// three icons meet.
#include <gtest/gtest.h>

#include "framework/core/ClassRegistry.h"
#include "ui/menus/MenuItemDescrBase.h"

namespace qv {
namespace {

// Creates each toolbar item by its class name and compares the icon number it sets for itself with
// a fixed table. The table also tells the second test which items share a number on purpose, and
// the other pairs are checked for overlapping ranges.
struct ToolbarIcon {
  const char* itemClass;
  int32_t icon;
};

// Neighbouring numbers are at least three apart: 350 covers 350 to 352, and the next item starts
// at 353. Only 356 appears twice.
constexpr ToolbarIcon kToolbarIcons[] = {
    {"C_CMenuItemCurrentAnalyze", 350},
    {"C_CMenuItemAnalyzeAll", 353},
    {"C_CMenuItemCurrentSynchronize", 356},
    {"C_CMenuItemSyncSpecifiedAssoc", 356},
    {"C_CMenuItemSynchronizeAll", 359},
    {"C_CMenuItemCurrentStop", 362},
    {"C_CMenuItemStopAll", 365},
    {"C_CMenuItemOptions", 368},
    {"C_CMenuItemGoToHomePage", 371},
    {"C_CMenuItemRemoveAssociation", 374},
    {"C_CMenuItemNewAssociation", 377},
    {"C_CMenuItemHelpTopics", 380},
    {"C_CMenuItemOnlineFAQ", 383},
    {"C_CMenuItemImportAppSettings", 386},
    {"C_CMenuItemExportAppSettings", 389},
    {"C_CMenuItemImportProfileSettings", 392},
    {"C_CMenuItemExportProfileSettings", 395},
    {"C_CMenuItemImportAssocSettings", 398},
    {"C_CMenuItemExportAssocSettings", 401},
    {"C_CMenuItemExitApplication", 404},
    {"C_CMenuItemAbout", 410},
    {"C_CMenuItemNewVersionCheck", 413},
    {"C_CMenuItemCloseToSystemTray", 419},
    {"C_CMenuItemContactSupport", 422},
};

int32_t IconOf(const char* itemClass) {
  CTTPtr<CMenuItemDescrBase> item(CreateObjectByClassKey(CID(itemClass)));
  // A class that cannot be created gives -1, a number no row holds, so the first test reports it
  // by name.
  return item.Peek() ? item.Peek()->m_nToolbarIconID : -1;
}

TEST(ToolbarIcons, EachItemLoadsItsOwnThreeIcons) {
  for (const ToolbarIcon& row : kToolbarIcons) EXPECT_EQ(IconOf(row.itemClass), row.icon) << row.itemClass;
}

TEST(ToolbarIcons, NoTwoItemsShareAnIcon) {
  for (const ToolbarIcon& a : kToolbarIcons) {
    for (const ToolbarIcon& b : kToolbarIcons) {
      if (&a == &b || a.icon == b.icon) continue;  // one command, two items
      const int32_t ia = IconOf(a.itemClass);
      const int32_t ib = IconOf(b.itemClass);
      // Compares whole ranges of three: 350 and 353 pass because 352 < 353, while 350 and 352
      // would fail both halves.
      EXPECT_TRUE(ia + 2 < ib || ib + 2 < ia) << a.itemClass << " " << ia << ", " << b.itemClass << " " << ib;
    }
  }
}

}  // namespace
}  // namespace qv
