// The menu of a handling rule over option-node fixtures: one entry per
// choice in order, check marks on exact matches of the rule's value, in
// both the error and the warning form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/LocTestSupport.h"
#include "ui/menus/ImportantMessageSubMenu.h"

namespace qv::test {
namespace {

// Makes a bare option node that holds just its value. The tests take nodes as they come from here,
// so a node has no parent until AddChildNode links it into a tree.
COptionNodePtr NewNode(const std::string& value) {
  COptionNodePtr node(CreateObjectByClassKey(COptionNode::ClassKey()));
  node->SetValue(value);
  return node;
}

// A rule under a rule group, with one child per choice.
COptionNodePtr RuleOf(const std::string& current, const std::vector<std::string>& choices,
                      COptionNodePtr& group) {
  // The group goes back through the out parameter so that the caller keeps the parent alive while
  // the menu is built. ARuleOutsideAnyTreeGetsNoMenu shows that a rule without a parent gets no
  // menu.
  group = NewNode("");
  COptionNodePtr rule = NewNode(current);
  group->AddChildNode(rule.Peek());
  for (const std::string& value : choices) {
    COptionNodePtr choice = NewNode(value);
    // Every choice gets the same caption, so the entries differ by position and check mark alone,
    // and one expected text, "Cancel", fits them all.
    choice->m_cidCaption = CID("button_cancel");
    rule->AddChildNode(choice.Peek());
  }
  return rule;
}

// Builds the sub-menu with Item as the entry class and compares the check marks by position: a
// rule of "1" over the choices "0", "1", "2" must give 0, 1, 0.
template <typename Item>
void ExpectChecks(const std::string& current, const std::vector<std::string>& choices,
                  const std::vector<int>& checks) {
  COptionNodePtr group;
  const COptionNodePtr rule = RuleOf(current, choices, group);
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  // Opened after the nodes and the popup are made, so that it covers just the building of the
  // sub-menu.
  const ScopedErrorContext errors;
  ASSERT_TRUE(CreateImportantMessageSubMenu<Item>(CWPtr(), rule, *popup.Peek()));
  EXPECT_FALSE(errors.HasError());
  std::vector<int> marks;
  for (const auto& entry : popup->m_Items) {
    EXPECT_EQ(entry->GetClassKey(), Item::ClassKey());
    auto& important = static_cast<CMenuItemImportantItem&>(*entry.Peek());
    EXPECT_EQ(important.m_RuleNodePtr.Peek(), rule.Peek());
    EXPECT_EQ(important.Caption(), "Cancel");
    marks.push_back(entry->m_nCheckedMenuItem);
  }
  // Comparing whole vectors also checks the number of entries: a missing or surplus entry fails
  // even if the other marks are right.
  EXPECT_EQ(marks, checks);
}

class ImportantMessageSubMenuTest : public ::testing::Test {
 protected:
  ScopedShippedTexts texts;
};

// The match is on the exact text: "Ask" does not match "ask", nor "1 " match "1". Equal choices
// are both checked, an empty value matches an empty choice, and a rule without choices still
// succeeds with an empty menu.
TEST_F(ImportantMessageSubMenuTest, TheChoiceInForceIsCheckedByItsExactValue) {
  const struct {
    const char* current;
    std::vector<std::string> choices;
    std::vector<int> checks;
  } cases[] = {
      {"1", {"0", "1", "2"}, {0, 1, 0}},
      {"7", {"0", "1"}, {0, 0}},
      {"Ask", {"ask", "skip"}, {0, 0}},
      {"1 ", {"1"}, {0}},
      {"1", {"1", "1", "2"}, {1, 1, 0}},
      {"", {"", "0"}, {1, 0}},
      {"1", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("current \"") + c.current + "\"");
    ExpectChecks<CMenuItemErrorImportantItem>(c.current, c.choices, c.checks);
    ExpectChecks<CMenuItemWarnignImportantItem>(c.current, c.choices, c.checks);
  }
}

TEST_F(ImportantMessageSubMenuTest, ARuleOutsideAnyTreeGetsNoMenu) {
  const COptionNodePtr rule = NewNode("1");
  // The rule has a choice that matches its value, so the missing parent is what makes the call
  // fail.
  rule->AddChildNode(NewNode("1").Peek());
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  const ScopedErrorContext errors;
  EXPECT_FALSE(
      CreateImportantMessageSubMenu<CMenuItemErrorImportantItem>(CWPtr(), rule, *popup.Peek()));
  EXPECT_TRUE(errors.HasError());
  EXPECT_TRUE(popup->m_Items.empty());
}

}  // namespace
}  // namespace qv::test
