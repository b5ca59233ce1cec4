/*
 * Checks how a toolbar is built from a stored list of class keys, and how customising it writes
 * that list back. The fixture installs its own settings object. Store() puts keys into the
 * settings' toolbar collection, SetUpButtons() turns them into button items, and ButtonClasses()
 * and Stored() read both sides back for comparison. A collection written by a test has no effect
 * on the buttons until SetUpButtons() runs, so the tests keep to that order. Two small menu items,
 * one countable and one without an icon, stand beside the real ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "settings/model/AppSettings.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "tests/support/ScopedAppSettings.h"
#include "ui/ToolBarEx.h"
#include "ui/menus/ToolbarItems.h"

namespace {

// An item the tests enable and count.
class CCountedItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CCountedItem, CMenuItemDescrBase)
 public:
  // The base runs first, so what is set here is not overwritten by it. The class key also serves
  // as the command ID.
  void PostConstruct() override {
    CMenuItemDescrBase::PostConstruct();
    m_UserCommandID = ClassKey();
    m_nToolbarIconID = 900;
    SetCaption("&Counted");
  }
  // Read from the static at call time, so a test can change the answer after the button has been
  // built.
  int IsEnabled() override { return s_enabled; }
  void ExecuteImpl() override { ++s_executed; }
  // Static because the toolbar makes the item itself from its class key and the tests hold no
  // instance. The values outlive a test, so a test that depends on them sets them first.
  static inline int s_enabled = 1;
  static inline int s_executed = 0;
};

// An item without icon: it has no place on the toolbar.
class CIconlessItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CIconlessItem, CMenuItemDescrBase)
 public:
  void ExecuteImpl() override {}
};

}  // namespace

// The collection stores class keys only; an item can be made from its key once its class is
// registered.
QV_REGISTER_CLASS(CCountedItem)
QV_REGISTER_CLASS(CIconlessItem)

namespace qv {
namespace {

// The expected default toolbar in order. NullCID marks a separator, here at indexes 3 and 7, and
// separators count as entries, which makes nine.
const CID kDefaults[] = {
    CMenuItemCurrentAnalyze::ClassKey(), CMenuItemCurrentSynchronize::ClassKey(),
    CMenuItemCurrentStop::ClassKey(),    NullCID,
    CMenuItemAnalyzeAll::ClassKey(),     CMenuItemSynchronizeAll::ClassKey(),
    CMenuItemStopAll::ClassKey(),        NullCID,
    CMenuItemOptions::ClassKey(),
};

// Member order matters: the settings must exist before they are installed and must outlast the
// installation, and the toolbar comes last so that it is destroyed while both are still there.
class ToolBarExTest : public ::testing::Test {
 protected:
  COptionNode* Collection() { return settings_.Peek()->ToolbarCollection.Peek(); }
  // Replaces the whole collection. A child's name is its position counted from 0 and its value is
  // the class key as hex text, with NullCID for a separator.
  void Store(const std::vector<CID>& keys) {
    Collection()->RemoveAllChildNodes();
    for (size_t i = 0; i < keys.size(); ++i)
      Collection()->CreateChildNode(C_COptionNode, std::to_string(i), kNodeTypeHidden, NullCID,
                                    NullCID, IDToHexText(keys[i]));
  }
  // The collection as (name, class key) pairs.
  std::vector<std::pair<std::string, CID>> Stored() {
    // Names are kept beside the keys so that a test also sees whether the numbering has gaps.
    std::vector<std::pair<std::string, CID>> stored;
    for (const COptionNodePtr& child : Collection()->ChildNodes())
      stored.emplace_back(child.Peek()->NameText(), HexStrToID(child.Peek()->ValueText(), true));
    return stored;
  }
  // A button entry without an item is a separator and is given as NullCID, which lets the result
  // be compared directly with kDefaults.
  std::vector<CID> ButtonClasses() {
    std::vector<CID> classes;
    for (const auto& item : toolbar_.m_ButtonItemsPtr)
      classes.push_back(item.Peek() ? item.Peek()->GetClassKey() : NullCID);
    return classes;
  }

  CTTPtr<CAppSettings> settings_{CreateObjectByClassKey(CAppSettings::ClassKey())};
  test::ScopedAppSettings installed_{settings_.Peek()};
  CToolBarEx toolbar_;
};

TEST_F(ToolBarExTest, TheDefaultCollectionGivesNineButtonsAndOffersNothingElse) {
  settings_.Peek()->SetDefaultToolbarCollection();
  ASSERT_TRUE(toolbar_.SetUpButtons());
  EXPECT_EQ(ButtonClasses(), std::vector<CID>(std::begin(kDefaults), std::end(kDefaults)));
  ASSERT_EQ(toolbar_.Buttons().size(), 9u);
  // Commands are 12000 plus the button's index. A separator has command 0 but still uses up its
  // index, so the ninth button has 12008.
  EXPECT_EQ(toolbar_.Buttons()[0].command, 12000);
  EXPECT_EQ(toolbar_.Buttons()[3].command, 0) << "a separator";
  EXPECT_EQ(toolbar_.Buttons()[8].command, 12008);
  EXPECT_EQ(toolbar_.OfferedCount(), 0u);
  // Each button has its three pictures; a separator shows its own.
  ASSERT_EQ(toolbar_.Images(0).size(), 9u);
  // The three image lists run parallel to the buttons: list n holds the base icon plus n, for
  // separators and items alike.
  EXPECT_EQ(toolbar_.Images(0)[3].icon, CToolBarEx::kSeparatorIcon);
  EXPECT_EQ(toolbar_.Images(2)[3].icon, CToolBarEx::kSeparatorIcon + 2);
  EXPECT_EQ(toolbar_.Images(1)[0].icon, toolbar_.Images(0)[0].icon + 1);
  EXPECT_FALSE(toolbar_.GetButtonInfo(9));
}

TEST_F(ToolBarExTest, TheSettingChoosesSmallOrLargeButtons) {
  settings_.Peek()->SetDefaultToolbarCollection();
  // Setting 1 gives 16 pixel icons on 24 pixel buttons, setting 2 gives 32 on 40. The same toolbar
  // is set up twice, so the second pass must replace the first sizes.
  for (const auto& [setting, icon, button] : {std::tuple{1, 16, 24}, std::tuple{2, 32, 40}}) {
    settings_.Peek()->ShowToolBarInProfile.Peek()->SetIntValue(setting);
    ASSERT_TRUE(toolbar_.SetUpButtons());
    EXPECT_EQ(toolbar_.IconSize(), icon);
    EXPECT_EQ(toolbar_.ButtonSize(), button);
  }
}

TEST_F(ToolBarExTest, AtMostFiftyFourButtonsAreSetUp) {
  std::vector<CID> keys;
  // Sixty entries, items at even and separators at odd positions, go past the limit of 54. The
  // same class is stored repeatedly, and duplicates are kept.
  for (int i = 0; i < 60; ++i) keys.push_back(i % 2 ? NullCID : CCountedItem::ClassKey());
  Store(keys);
  ASSERT_TRUE(toolbar_.SetUpButtons());
  EXPECT_EQ(toolbar_.ButtonCount(), 54);
  EXPECT_EQ(toolbar_.ToolTip(12000), "Counted") << "the first & goes";
  // Of the seven toolbar items only one more fits in the dialog's list.
  EXPECT_EQ(toolbar_.OfferedCount(), 1u);
  // GetButtonInfo() counts through the buttons and then the offered items: 54 buttons take indexes
  // 0 to 53, the one offered item is 54, and 55 is past the end.
  EXPECT_TRUE(toolbar_.GetButtonInfo(54));
  EXPECT_FALSE(toolbar_.GetButtonInfo(55));
}

TEST_F(ToolBarExTest, AnItemWithoutIconLeavesNoGap) {
  Store({CMenuItemCurrentAnalyze::ClassKey(), CIconlessItem::ClassKey(),
         CMenuItemCurrentStop::ClassKey()});
  ASSERT_TRUE(toolbar_.SetUpButtons());
  EXPECT_EQ(ButtonClasses(), (std::vector<CID>{CMenuItemCurrentAnalyze::ClassKey(),
                                               CMenuItemCurrentStop::ClassKey()}));
  // The command follows the place among the buttons really set up, not the stored position: the
  // stop item was stored at 2 but becomes button 1.
  EXPECT_EQ(toolbar_.Buttons()[1].command, 12001);
  EXPECT_EQ(toolbar_.FindItemByCommand(12001)->GetClassKey(), CMenuItemCurrentStop::ClassKey());
  // The offered items come after the buttons.
  EXPECT_EQ(toolbar_.OfferedCount(), 5u);
  EXPECT_EQ(toolbar_.FindItemByCommand(12002)->GetClassKey(),
            CMenuItemCurrentSynchronize::ClassKey());
  // Two buttons plus five offered items: the images cover both groups.
  EXPECT_EQ(toolbar_.Images(0).size(), 7u);
}

TEST_F(ToolBarExTest, AnItemThatCannotBeMadeStopsTheSetUp) {
  // The second key belongs to no registered class, so no item can be made from it.
  Store({CMenuItemCurrentAnalyze::ClassKey(), CID("C_CNoSuchItem")});
  // Must be open before SetUpButtons() runs, so that the error raised there lands in this context.
  const ScopedErrorContext context;
  EXPECT_FALSE(toolbar_.SetUpButtons());
  EXPECT_TRUE(context.HasError());
}

TEST_F(ToolBarExTest, CustomisingWritesTheButtonsNowOnTheToolbar) {
  settings_.Peek()->SetDefaultToolbarCollection();
  ASSERT_TRUE(toolbar_.SetUpButtons());
  // With two items on the toolbar, 12000 is analyse and 12001 options; the offered items carry on
  // from 12002.
  Store({CMenuItemCurrentAnalyze::ClassKey(), CMenuItemOptions::ClassKey()});
  ASSERT_TRUE(toolbar_.SetUpButtons());
  ASSERT_EQ(toolbar_.OfferedCount(), 5u);
  toolbar_.OnInitCustomize();
  // Deleting a button is allowed only between OnInitCustomize() and the end of the adjustment; the
  // same question gets false further down.
  EXPECT_TRUE(toolbar_.OnQueryDelete());
  // Options first, a separator, the first offered item (synchronise), analyse.
  toolbar_.OnToolBarEndAdjust({12001, 0, 12002, 12000, 12999});
  // Five commands went in and four entries come out: 12999 belongs to no item and is dropped, 0
  // becomes a separator, and the names still run from 0 without a gap.
  EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, CID>>{
                          {"0", CMenuItemOptions::ClassKey()},
                          {"1", NullCID},
                          {"2", CMenuItemCurrentSynchronize::ClassKey()},
                          {"3", CMenuItemCurrentAnalyze::ClassKey()},
                      }));
  EXPECT_FALSE(toolbar_.OnQueryDelete());
  EXPECT_EQ(toolbar_.ButtonCount(), 4);

  // The reset both writes the default collection and rebuilds the buttons; the test makes no
  // further SetUpButtons() call.
  toolbar_.OnToolBarReset();
  std::vector<std::pair<std::string, CID>> defaults;
  for (size_t i = 0; i < std::size(kDefaults); ++i)
    defaults.emplace_back(std::to_string(i), kDefaults[i]);
  EXPECT_EQ(Stored(), defaults);
  EXPECT_EQ(ButtonClasses(), std::vector<CID>(std::begin(kDefaults), std::end(kDefaults)));
}

TEST_F(ToolBarExTest, ADisabledButtonOnlyReadsTheStatesAgain) {
  Store({CCountedItem::ClassKey()});
  CCountedItem::s_enabled = 1;
  CCountedItem::s_executed = 0;
  ASSERT_TRUE(toolbar_.SetUpButtons());
  EXPECT_TRUE(toolbar_.Buttons()[0].enabled);
  // Changing the item does not touch the button, whose stored state is still enabled. OnCommand()
  // asks the item again, does not execute it and refreshes the stored state.
  CCountedItem::s_enabled = 0;
  toolbar_.OnCommand(12000);
  EXPECT_EQ(CCountedItem::s_executed, 0);
  EXPECT_FALSE(toolbar_.Buttons()[0].enabled);
  // The button still shows disabled here, yet the command runs: the item's present answer decides,
  // not the stored one.
  CCountedItem::s_enabled = 1;
  toolbar_.OnCommand(12000);
  EXPECT_EQ(CCountedItem::s_executed, 1);
}

TEST_F(ToolBarExTest, TheJobItemsAreDisabledWithoutAProfile) {
  settings_.Peek()->SetDefaultToolbarCollection();
  ASSERT_TRUE(toolbar_.SetUpButtons());
  // Indexes 3 and 7 are the separators and are left out; the others before 8 are the analyse,
  // synchronise and stop items.
  for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) EXPECT_FALSE(toolbar_.Buttons()[i].enabled) << i;
  EXPECT_TRUE(toolbar_.Buttons()[8].enabled) << "the options window";
}

}  // namespace
}  // namespace qv
