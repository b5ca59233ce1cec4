// The five context menus of the options window over option-node fixtures,
// built by key as the window asks for them: the filter and filter-list
// entries, the group entries, the jobs a group can still take and the error
// groups a job's page can still take.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "platform/Clipboard.h"
#include "settings/model/ErrorGroupNames.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/MenuOutline.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBuilder.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/OptionsWindowItems.h"
#include "ui/options/OptionHandle.h"

namespace qv::test {
namespace {

using Captions = std::vector<std::string>;

// Adds a child under the parent and returns it. Type 0 and an empty value are the defaults, enough
// for nodes that matter only by name or position.
COptionNodePtr ChildOf(COptionNode& parent, std::string_view name, int32_t type = 0,
                       std::string_view value = "") {
  return parent.CreateChildNode(COptionNode::ClassKey(), name, type, NullCID, NullCID, value);
}

class OptionsContextMenusTest : public ::testing::Test {
 protected:
  OptionsContextMenusTest() {
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
      CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
      job->m_sGivenName = NewStringObject(name);
      // The map is keyed by job ID, while the vector keeps the order of creation: index 0 is
      // Alpha, 1 is Beta and 2 is Gamma.
      jobs->LSet(DaValue(job->JobID()), DaValue(CSPtr(job.Peek())));
      held.push_back(job);
    }
  }

  // The menu of the key for the node; the root is left as the build left it.
  bool Build(const CID& key, COptionNode* node, CMenuItemPopup& root, CFunc* second = nullptr,
             bool withWindow = true) {
    CCreateMenuItemByObject builder;
    return builder.CreateMenuByKey(withWindow ? CWPtr(window.Peek()) : CWPtr(), key, node, second,
                                   root);
  }
  // The job's ID as hex text, the form in which a group member's value names its job.
  std::string Hex(size_t job) const { return IDToHexText(held.at(job)->JobID()); }

  ScopedShippedTexts texts;
  ScopedErrorContext errors;
  CTTPtr<CCallbackProbe> window = MakeNewObject<CCallbackProbe>();
  CTTPtr<CUnivMap> jobs = MakeNewObject<CUnivMap>();
  std::vector<CTTPtr<CSlnDoAssocSync>> held;
};

TEST_F(OptionsContextMenusTest, TheFilterAndGroupMenusActOnTheirNode) {
  const COptionNodePtr page = MakeNewObject<COptionNode>();
  const COptionNodePtr node = ChildOf(*page.Peek(), "menu");
  // Nothing to paste: the paste entries are greyed.
  ASSERT_EQ(WriteClipboardText(""), S_OK);
  const struct {
    CID key;
    Captions outline;
  } cases[] = {
      {MENU_FILTER_POPUP,
       {"&Delete this filter", "----", "&Paste into this filter (grey)", "&Copy this filter"}},
      {MENU_FILTERS_POPUP,
       {"&Add a filter", "Delete &all filters", "----", "&Paste filters in place of these (grey)",
        "&Copy all filters"}},
      {MENU_GROUPS_POPUP, {"&Rename the group…", "----", "&Delete the group"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.ToString());
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    ASSERT_TRUE(Build(c.key, node.Peek(), *root.Peek()));
    EXPECT_EQ(MenuOutline(*root.Peek()), c.outline);
    for (const auto& entry : root->m_Items) {
      // Separators are not entries on a node, so the cast yields null and they are passed over.
      auto* onNode = dynamic_cast<CMenuItemOnOptionNode*>(entry.Peek());
      if (!onNode) continue;
      EXPECT_EQ(onNode->m_SenderNodePtr.Peek(), node.Peek());
      // Only the group entries are checked for the window as well, since they are the ones that
      // cannot be built without it.
      if (auto* onGroup = dynamic_cast<CMenuItemOnGroup*>(onNode)) {
        EXPECT_EQ(onGroup->m_OptionWndWPtr.Get(), window.Peek());
      }
    }
  }
  EXPECT_FALSE(errors.HasError());

  // A refused build has to leave the root empty as well as report an error, so no half-filled menu
  // remains.
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  EXPECT_FALSE(Build(MENU_GROUPS_POPUP, node.Peek(), *root.Peek(), nullptr, false));
  EXPECT_TRUE(root->m_Items.empty());
  EXPECT_TRUE(errors.HasError()) << "a group menu needs its window";
}

TEST_F(OptionsContextMenusTest, AGroupIsOfferedTheJobsItDoesNotHoldYet) {
  // In the last row no entry counts as a member: an empty value, texts that are no ID, an ID short
  // of its first character, a well-formed ID that no job has, and Alpha's real ID on a node of
  // type 0. All three jobs therefore stay on offer, without an error.
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, std::string>> members;  // node type and value
    Captions offered;
  } cases[] = {
      {"an empty group", {}, {"Alpha", "Beta", "Gamma"}},
      {"a group of one", {{options::kNodeTypeGroupMember, Hex(1)}}, {"Alpha", "Gamma"}},
      {"a group of all",
       {{options::kNodeTypeGroupMember, Hex(0)}, {options::kNodeTypeGroupMember, Hex(1)},
        {options::kNodeTypeGroupMember, Hex(2)}},
       {"All jobs"}},
      {"entries that name no job",
       {{options::kNodeTypeGroupMember, ""},
        {options::kNodeTypeGroupMember, "[CID]"},
        {options::kNodeTypeGroupMember, "not a job"},
        {options::kNodeTypeGroupMember, "0123456789abcdefghij"},
        {options::kNodeTypeGroupMember, Hex(0).substr(1)},
        {options::kNodeTypeGroupMember, IDToHexText(CID("NoSuchJobAtAll!"))},
        {0, Hex(0)}},
       {"Alpha", "Beta", "Gamma"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const COptionNodePtr group = MakeNewObject<COptionNode>();
    // The clicked node is a child of the group, next to the members. The menu reaches the group
    // through its parent.
    const COptionNodePtr clicked = ChildOf(*group.Peek(), "add");
    for (const auto& [type, value] : c.members) ChildOf(*group.Peek(), "member", type, value);
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    ASSERT_TRUE(Build(MENU_ADD_JOB_TO_GROUP_POPUP, clicked.Peek(), *root.Peek(), jobs.Peek()));
    Captions offered = MenuOutline(*root.Peek());
    // Sorted so that the comparison does not depend on the order in which the map yields its jobs.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, c.offered);
    for (const auto& entry : root->m_Items) {
      auto& add = static_cast<CMenuItemAddAssocToGroup&>(*entry.Peek());
      EXPECT_EQ(add.m_OptionWndWPtr.Get(), window.Peek());
      // The single "All jobs" entry, shown when no job is left to add, carries neither a job nor a
      // group. Code that handles an entry must expect both to be null.
      EXPECT_EQ(add.m_GroupNodePtr.Peek(), add.m_JobPtr.Peek() ? group.Peek() : nullptr);
    }
    EXPECT_FALSE(errors.HasError());
  }

  // A node without a parent has no group to add to, so the build fails with an error instead of
  // offering every job.
  const COptionNodePtr alone = MakeNewObject<COptionNode>();
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  EXPECT_FALSE(Build(MENU_ADD_JOB_TO_GROUP_POPUP, alone.Peek(), *root.Peek(), jobs.Peek()));
  EXPECT_TRUE(errors.HasError()) << "a node outside a group";
}

TEST_F(OptionsContextMenusTest, AJobsPageIsOfferedTheErrorGroupsItHasNoRuleFor) {
  std::vector<uint32_t> allGroups;
  // Groups count from 1 up to and including kErrorGroupCount; 0 is not among those that can be
  // added.
  for (uint32_t group = 1; group <= kErrorGroupCount; ++group) allGroups.push_back(group);
  std::vector<std::string> everyGroup;
  for (uint32_t group : allGroups) everyGroup.push_back(MakeErrorGroupName(group));
  // Only exact names of groups in range take a group off the offer. With 3 and 16 present, 14 of
  // the 16 remain, and "error_group_03" has no further effect. Once all sixteen exist the menu is
  // empty, yet the build still succeeds.
  const struct {
    const char* what;
    std::vector<std::string> children;
    std::vector<uint32_t> offered;
  } cases[] = {
      {"no group yet", {}, allGroups},
      {"groups 0 and 17 are none of them", {"error_group_0", "error_group_17"}, allGroups},
      {"group 3 and 16",
       {"error_group_3", "error_group_16", "error_group_03"},
       {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"all sixteen", everyGroup, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const COptionNodePtr page = MakeNewObject<COptionNode>();
    const COptionNodePtr clicked = ChildOf(*page.Peek(), "add");
    for (const std::string& name : c.children) ChildOf(*page.Peek(), name);
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    ASSERT_TRUE(Build(MENU_ADD_ERROR_GROUP_POPUP, clicked.Peek(), *root.Peek()));
    std::vector<uint32_t> offered;
    for (const auto& entry : root->m_Items) {
      auto& add = static_cast<CMenuItemAddNewErrorGroup&>(*entry.Peek());
      // Each entry points at the page, the parent of the clicked node, because that is where the
      // new group belongs.
      EXPECT_EQ(add.m_ErrorListNodePtr.Peek(), page.Peek());
      offered.push_back(add.m_nErrorGroup);
    }
    // Compared without sorting, so the entries must also come in ascending group order.
    EXPECT_EQ(offered, c.offered);
  }
  const COptionNodePtr page = MakeNewObject<COptionNode>();
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(Build(MENU_ADD_ERROR_GROUP_POPUP, ChildOf(*page.Peek(), "add").Peek(), *root.Peek()));
  // On an empty page the first entry is group 1, and its caption is a readable text instead of the
  // node name.
  EXPECT_EQ(root->m_Items.front()->Caption(), "File not found");
  EXPECT_FALSE(errors.HasError());
}

}  // namespace
}  // namespace qv::test
