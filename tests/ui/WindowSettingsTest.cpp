/*
 * Checks the window settings that are kept as child nodes of the MemorizeWindow option. Each test
 * sets that option to 1 or 0, saves or writes values under a class key, then looks at the result
 * through the read functions and through the node names in the tree. The fixture creates and
 * installs a settings object for each test, so the trees start without children.
 */
#include "ui/WindowSettings.h"

#include <gtest/gtest.h>

#include "framework/core/ClassRegistry.h"
#include "settings/model/AppSettings.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/ScopedAppSettings.h"

namespace qv {
namespace {

class WindowSettingsTest : public ::testing::Test {
 protected:
  // Goes one level deep and keeps the tree's order, so a test can tell an added node from a
  // changed value.
  std::vector<std::string> NamesBelow(COptionNode* node) {
    std::vector<std::string> names;
    for (const COptionNodePtr& child : node->ChildNodes()) names.push_back(child.Peek()->NameText());
    return names;
  }

  CTTPtr<CAppSettings> settings_{CreateObjectByClassKey(CAppSettings::ClassKey())};
  // Declared after settings_ because it is built from that pointer; members are destroyed in
  // reverse order, so it goes while the settings object is still held.
  test::ScopedAppSettings installed_{settings_.Peek()};
};

TEST_F(WindowSettingsTest, APlacementIsKeptBelowTheWindowClassWhileRememberingIsOn) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(1);
  const CID about("C_CAboutHandle");
  ASSERT_TRUE(SaveWindowPlacement(about, -10, 20, 300, 280, 3));
  CIntOptionNode* memorize = settings_.Peek()->MemorizeWindow.Peek();
  EXPECT_EQ(NamesBelow(memorize), std::vector<std::string>{"C_CAboutHandle"});
  // This node is held across the second save below, so the later checks would miss the new values
  // if saving replaced the node.
  COptionNodePtr node = GetWindowSettingsNode(about);
  ASSERT_TRUE(node);
  EXPECT_EQ(NamesBelow(node.Peek()), (std::vector<std::string>{"left", "top", "width", "height", "style"}));
  const StoredPlacement stored = ReadWindowPlacement(node.Peek());
  EXPECT_EQ(stored.left, -10);
  EXPECT_EQ(stored.top, 20);
  EXPECT_EQ(stored.width, 300);
  EXPECT_EQ(stored.height, 280);
  EXPECT_EQ(stored.showCommand, 3);

  // Saving again replaces the values, it adds no nodes.
  ASSERT_TRUE(SaveWindowPlacement(about, 1, 2, 3, 4, 1));
  EXPECT_EQ(NamesBelow(node.Peek()).size(), 5u);
  EXPECT_EQ(ReadWindowPlacement(node.Peek()).left, 1);

  ASSERT_TRUE(WriteWindowSetting(about, "splitter_position", "180"));
  std::string value;
  ASSERT_TRUE(ReadWindowSetting(about, "splitter_position", value));
  EXPECT_EQ(value, "180");
  // A name that was never written reads as false, even though the class has a node.
  EXPECT_FALSE(ReadWindowSetting(about, "other", value));
}

TEST_F(WindowSettingsTest, ALongClassKeyNamesItsNodeByItsFirstFifteenLettersAndCheckCharacter) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(1);
  const CID versionCheck("C_CVersionCheckHandle");
  ASSERT_TRUE(SaveWindowPlacement(versionCheck, 0, 0, 420, 320, 1));
  const std::vector<std::string> names = NamesBelow(settings_.Peek()->MemorizeWindow.Peek());
  ASSERT_EQ(names.size(), 1u);
  // The key has 21 characters; its first 15 and one more make 16. The test fixes the length and
  // the first 15, not the value of the last. C_CAboutHandle, with 14, keeps its whole name.
  EXPECT_EQ(names[0].size(), 16u);
  EXPECT_TRUE(names[0].starts_with("C_CVersionCheck")) << names[0];
  // The lookup starts from the full key again, so finding a node has to shorten the key just as
  // saving does.
  EXPECT_EQ(ReadWindowPlacement(GetWindowSettingsNode(versionCheck).Peek()).width, 420);
}

TEST_F(WindowSettingsTest, WhileRememberingIsOffNothingIsStored) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(0);
  const CID about("C_CAboutHandle");
  EXPECT_FALSE(SaveWindowPlacement(about, 1, 2, 3, 4, 1));
  EXPECT_FALSE(WriteWindowSetting(about, "splitter_position", "180"));
  EXPECT_FALSE(GetWindowSettingsNode(about));
  EXPECT_TRUE(NamesBelow(settings_.Peek()->MemorizeWindow.Peek()).empty());
  // A null node is accepted and gives an empty placement, so the result of a failed lookup can be
  // passed on.
  const StoredPlacement nothing = ReadWindowPlacement(nullptr);
  EXPECT_FALSE(nothing.left || nothing.showCommand);
}

TEST_F(WindowSettingsTest, WhileRememberingIsOffANodeSavedEarlierStillTakesTheWindowsSettings) {
  CIntOptionNode* memorize = settings_.Peek()->MemorizeWindow.Peek();
  const CID options("C_COptionHandle");
  memorize->SetIntValue(1);
  ASSERT_TRUE(SaveWindowPlacement(options, 1, 2, 3, 4, 1));
  ASSERT_TRUE(WriteWindowSetting(options, "splitter_position", "120"));
  // Switching off leaves the node in place. From here on a write succeeds if the class already has
  // a node, while a read is refused whatever is stored.
  memorize->SetIntValue(0);

  EXPECT_TRUE(WriteWindowSetting(options, "splitter_position", "240"));
  EXPECT_TRUE(WriteWindowSetting(options, "other", "7"));
  std::string value;
  EXPECT_FALSE(ReadWindowSetting(options, "splitter_position", value));
  // A class that never saved a placement gets no node.
  EXPECT_FALSE(WriteWindowSetting(CID("C_CAboutHandle"), "splitter_position", "1"));
  EXPECT_EQ(NamesBelow(memorize), std::vector<std::string>{"C_COptionHandle"});

  // The values written while the option was off become readable again, which shows those writes
  // reached the tree.
  memorize->SetIntValue(1);
  ASSERT_TRUE(ReadWindowSetting(options, "splitter_position", value));
  EXPECT_EQ(value, "240");
  ASSERT_TRUE(ReadWindowSetting(options, "other", value));
  EXPECT_EQ(value, "7");
}

TEST_F(WindowSettingsTest, ReadingMakesNoNode) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(1);
  std::string value;
  EXPECT_FALSE(ReadWindowSetting(CID("C_CAboutHandle"), "splitter_position", value));
  EXPECT_FALSE(GetWindowSettingsNode(CID("C_CAboutHandle")));
  EXPECT_TRUE(NamesBelow(settings_.Peek()->MemorizeWindow.Peek()).empty());
}

}  // namespace
}  // namespace qv
