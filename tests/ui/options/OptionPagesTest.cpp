// The lists of the options window's pages that the user grows and shrinks
// by pressing nodes: filter rules, error groups, job groups, the job order.
#include <gtest/gtest.h>

#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/Invoke.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/options/FileMaskNode.h"
#include "tests/ui/options/OptionsTestWorld.h"

namespace qv::test {
namespace {

// Presses buttons and nodes in the window's edited trees, then reads the result from two places:
// the children left in the tree and the calls recorded in host.calls. SetUp opens the window
// before each test, so nodes can be fetched at once, by name from job Alpha's pages or through the
// window's own members. The calls pile up across presses, so a test clears them before it counts
// or relies on what one press sent. Several tests run as a chain, where each step starts from the
// list the step before left behind.
class OptionPagesTest : public OptionsTestWorld {
 protected:
  void SetUp() override { ASSERT_TRUE(Open()); }
  COptionNode* Page(const char* name) { return EditedOption("Alpha", name); }
  // The groups sit in the first child of the group page, not directly under the page. The pointer
  // is a plain one, so the tree must keep the node alive while a test uses it.
  COptionNode* GroupList() { return window->m_spGroupsEdit->GetChildNodeByIndex(0).Peek(); }
  // The names of the error list's children.
  std::vector<std::string> ErrorList() { return ChildNames(Page("ErrorList")); }
  // Names the nodes the page was told to redraw since host.calls was last cleared, in call order
  // and with repeats. A refresh without arguments names no node and is left out.
  std::vector<std::string> Refreshed() {
    std::vector<std::string> names;
    for (const FakePageHost::Call& call : host.calls)
      if (call.function == "ExtRefreshView" && !call.arguments.empty())
        names.push_back(OptionNodeOf(call.arguments[0])->NameText());
    return names;
  }
};

TEST_F(OptionPagesTest, EveryFilterListHasItsAddButtonAndMenuAndEveryRuleItsButtons) {
  EXPECT_EQ(ChildNames(Page("filters_form")),
            (std::vector<std::string>{"PermitionFilter", "PermitionFilterButton",
                                      "PermitionFilterButton_more", "ExclusionFilter",
                                      "ExclusionFilterButton", "ExclusionFilterButton_more"}));
  for (const COptionNodePtr& rule : Page("PermitionFilter")->ChildNodes()) {
    const std::vector<std::string> names = ChildNames(rule.Peek());
    // Stops the test before the iterator below could run past the end, and demands at least one
    // child besides the three buttons.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"AdvancedBtn", "DelBtn", "MoreFilter"}));
    // Titled with its description, and its changes reach the window.
    EXPECT_FALSE(options::CaptionText(*rule.Peek()).empty());
    EXPECT_EQ(rule->m_cidChangeEvent, M_OnConvertDefinitionChanged);
  }
}

TEST_F(OptionPagesTest, ANewRuleGetsTheMaskStarItsButtonsACaptionAndTheFocus) {
  COptionNode* exclude = Page("ExclusionFilter");
  // Counts are compared with this starting size, so the test does not depend on how many rules the
  // list already holds.
  const size_t before = exclude->ChildNodes().size();
  host.calls.clear();
  Press(Page("ExclusionFilterButton"));
  ASSERT_EQ(exclude->ChildNodes().size(), before + 1);
  // A new rule is appended, so it is the last child.
  COptionNode* rule = exclude->ChildNodes().back().Peek();
  const COptionNodePtr mask = GetFileMaskNode(rule);
  ASSERT_TRUE(mask.Peek());
  EXPECT_EQ(mask->ValueText(), "*");
  EXPECT_EQ(ChildNames(rule).front(), "AdvancedBtn");
  EXPECT_NE(options::CaptionText(*rule).find("*"), std::string::npos);
  ASSERT_EQ(PageCalls("ExtFocusToNode").size(), 1u);
  // Taking the last call also checks the order: the focus must be asked for after any other call
  // the press makes, or this would look at the wrong call.
  EXPECT_EQ(OptionNodeOf(host.calls.back().arguments[0]), mask.Peek());

  // Its delete button takes it out again; the add button and menu stay.
  Press(rule->GetByName("DelBtn").Peek());
  EXPECT_EQ(exclude->ChildNodes().size(), before);
  for (const COptionNodePtr& other : exclude->ChildNodes())
    Press(other->GetByName("DelBtn").Peek());
  EXPECT_TRUE(exclude->ChildNodes().empty());
  // The six are the two lists with their two add buttons and two menus; emptying a list removes
  // none of them.
  EXPECT_EQ(ChildNames(Page("filters_form")).size(), 6u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionPagesTest, TheAdvancedButtonOpensAndClosesTheRulesCriteria) {
  COptionNode* rule = Page("PermitionFilter")->GetChildNodeByIndex(0).Peek();
  COptionNode* advanced = rule->GetByName("AdvancedBtn").Peek();
  host.calls.clear();
  Press(advanced);
  // The caption names the view the next press leads to, so it reads "basic" while the criteria are
  // open and "advanced" once they are closed.
  EXPECT_EQ(advanced->m_cidCaption, CID("button_basic"));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].function, "ExtOnCollapsibleNodeControlClick");
  EXPECT_EQ(OptionNodeOf(host.calls[1].arguments[0]), rule);
  // The integer tells the page the new state: 1 for open here, 0 after the second press.
  EXPECT_EQ(host.calls[1].integers, (std::vector<int64_t>{1}));
  Press(advanced);
  EXPECT_EQ(advanced->m_cidCaption, CID("button_advanced"));
  // The calls were not cleared between the presses, so the closing call is found at the end.
  EXPECT_EQ(host.calls.back().integers, (std::vector<int64_t>{0}));
  // A parent that cannot open: the button does nothing.
  rule->m_nCollapsibleState = 0;
  host.calls.clear();
  Press(advanced);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(OptionPagesTest, ErrorGroupsUpToSixteenEachAfterTheHeaderTheUnspecifiedGroupLast) {
  const std::vector<std::string> fresh = ErrorList();
  ASSERT_EQ(fresh.front(), "add_new_error_group");
  EXPECT_EQ(fresh[1], "empty_mode_definition");
  // One press and the whole list expected after it. The steps share one list: group 3 goes in
  // first, then 5 lands above it, so a new group is placed right after the header and not sorted
  // by its number.
  struct Step {
    int32_t group;
    std::vector<std::string> expected;
  };
  const Step steps[] = {
      {3, {"add_new_error_group", "empty_mode_definition", "error_group_3", "error_group_0"}},
      {5,
       {"add_new_error_group", "empty_mode_definition", "error_group_5", "error_group_3",
        "error_group_0"}},
  };
  for (const Step& step : steps) {
    // The press goes to the list node itself, and the value sent along is the number of the group
    // to add.
    Press(Page("ErrorList"), DaValue(step.group));
    EXPECT_EQ(ErrorList(), step.expected) << step.group;
  }
  // A numbered group can be deleted; the unspecified one has no delete link.
  EXPECT_TRUE(Page("error_group_3")->GetByName("delete_error_group").Peek());
  EXPECT_FALSE(Page("error_group_0")->GetByName("delete_error_group").Peek());
  // Adds the fourteen numbers still free; 3 and 5 are skipped because the steps above have added
  // them.
  for (int32_t group = 1; group <= 16; ++group)
    if (group != 3 && group != 5) Press(Page("ErrorList"), DaValue(group));
  std::vector<std::string> full = ErrorList();
  // Header, sixteen numbered groups and the unspecified one make 18; the row for adding is gone
  // because no number is left.
  EXPECT_EQ(full.size(), 18u);
  EXPECT_EQ(full.front(), "empty_mode_definition") << "no more groups to add";
  EXPECT_EQ(full.back(), "error_group_0");
  Press(Page("error_group_7")->GetByName("delete_error_group").Peek());
  EXPECT_EQ(ErrorList().front(), "add_new_error_group");
  // Still 18, but made up differently: the add row is back, followed by the header, fifteen
  // numbered groups and the unspecified one.
  EXPECT_EQ(ErrorList().size(), 18u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionPagesTest, ErrorGroupsAfterARebuildStayOrderedWithTheUnspecifiedGroupLast) {
  Press(Page("ErrorList"), DaValue(2));
  // Apply has to come before Close, since the reopened window builds its trees anew and the order
  // checked below must come from that build, not from the press.
  ASSERT_TRUE(Apply());
  Close();
  ASSERT_TRUE(Open());
  EXPECT_EQ(ErrorList(), (std::vector<std::string>{"add_new_error_group", "empty_mode_definition",
                                                   "error_group_2", "error_group_0"}));
}

TEST_F(OptionPagesTest, NewJobGroupsTakeTheFirstFreeNumberAndComeFirst) {
  // The base name is a localised text, so the expected names are built from it and hold in
  // whatever language is loaded.
  const std::string base = GetLocText(CID("new_group_name"));
  COptionNode* add = GroupList()->GetByName("AddNewGroup").Peek();
  Press(add);
  Press(add);
  EXPECT_EQ(ChildNames(GroupList()),
            (std::vector<std::string>{base + " 2", base + " 1", "Team", "AddNewGroup"}));
  // With number 1 removed, the list holds only 2. The next press therefore fills the gap with 1,
  // and the one after finds 1 and 2 taken and uses 3, so the number is neither a running counter
  // nor the group count.
  GroupList()->RemoveChildNode(GroupList()->GetByName(base + " 1").Peek());
  Press(add);
  EXPECT_EQ(ChildNames(GroupList()).front(), base + " 1");
  Press(add);
  EXPECT_EQ(ChildNames(GroupList()).front(), base + " 3");
}

TEST_F(OptionPagesTest, AJobJoinsAGroupOnceAndLeavesItByItsButton) {
  COptionNode* team = GroupList()->GetByName("Team").Peek();
  // A group node also has button children, so only children of the member type are counted.
  const auto members = [&] {
    std::vector<std::string> names;
    for (const COptionNodePtr& child : team->ChildNodes())
      if (child->m_nNodeType == options::kNodeTypeGroupMember) names.push_back(child->NameText());
    return names;
  };
  // Sends the window the command with the group under PR_Def and the job under PR_Value.
  const auto add = [&](CFunc* job) {
    DaValueList in{PR_Def, DaValue::Weak(team), PR_Value, DaValue::Weak(job), M_AddAssocToGroup}, out;
    Invoke(window.Peek(), in, out);
  };
  host.calls.clear();
  add(beta);
  EXPECT_EQ(members(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(PageCalls("ExtOnCollapsibleNodeControlClick").size(), 1u);
  add(beta);
  // Alpha was in the group before the test began, so a member from the stored settings is refused
  // a second time just like one added a moment ago.
  add(alpha);
  EXPECT_EQ(members(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(PageCalls("ExtOnCollapsibleNodeControlClick").size(), 1u) << "nothing to redraw";
  // The member node is named after the job, but its value is the job's association ID as hex text.
  EXPECT_EQ(team->GetByName("Beta")->ValueText(), IDToHexText(beta->m_AssocID));
  Press(team->GetByName("Alpha")->GetByName("btn").Peek());
  EXPECT_EQ(members(), (std::vector<std::string>{"Beta"}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionPagesTest, TheOrderButtonsMoveTheSelectedEntryButNeverAboveTheButtons) {
  COptionNode* list = window->m_spOrderEdit.Peek();
  // The order list keeps its four buttons among its children, ahead of the jobs, so the entries
  // are picked out by node type.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const COptionNodePtr& child : list->ChildNodes())
      if (child->m_nNodeType == kNodeTypeListEntry) names.push_back(child->ValueText());
    return names;
  };
  struct Step {
    const char* selected;
    const char* button;
    std::vector<std::string> order;
  };
  // Each row starts from the order the row before left. Alpha is first, so Up leaves it below the
  // buttons; Down swaps it with Beta; a second Down finds it last and changes nothing; Up brings
  // it back.
  const Step steps[] = {
      {"Alpha", "ButtonUp", {"Alpha", "Beta"}},
      {"Alpha", "ButtonDown", {"Beta", "Alpha"}},
      {"Alpha", "ButtonDown", {"Beta", "Alpha"}},
      {"Alpha", "ButtonUp", {"Alpha", "Beta"}},
      {"", "ButtonDown", {"Alpha", "Beta"}},
  };
  for (const Step& step : steps) {
    // The selection is the value of the list node, and the buttons act on it, so it must be set
    // before the press.
    ASSERT_TRUE(SetValue(list, DaValue(NewStringObject(step.selected))));
    Press(list->GetByName(step.button).Peek());
    EXPECT_EQ(entries(), step.order) << step.selected << " " << step.button;
  }
  // "Options" shows the selected job's page.
  SetValue(list, DaValue(NewStringObject("Beta")));
  Press(list->GetByName("ButtonGoto").Peek());
  EXPECT_EQ(window->m_spCurrentNode.Peek(), EditedJob("Beta"));
}

TEST_F(OptionPagesTest, RenamesFromTheListAndFromTheJobsPageKeepBothCaptionsAlike) {
  COptionNode* list = window->m_spOrderEdit.Peek();
  // Found by value and kept for the whole test: the renames change only the caption, so the entry
  // still answers to "Beta" afterwards.
  COptionNode* entry = list->GetByValue("Beta").Peek();
  SetValue(list, DaValue(NewStringObject("Beta")));
  // The new name comes from the page's prompt; this is the answer the fake page will give.
  host.answers["ExtEditString"].result = NewStringObject("Gamma");
  Press(list->GetByName("ButtonRename").Peek());
  EXPECT_EQ(options::CaptionText(*entry), "Gamma");
  EXPECT_EQ(options::CaptionText(*EditedJob("Beta")), "Gamma");
  host.answers["ExtEditString"].result = NewStringObject("Delta");
  Press(EditedOption("Beta", "rename_btn"));
  EXPECT_EQ(options::CaptionText(*entry), "Delta");
  EXPECT_EQ(options::CaptionText(*EditedJob("Beta")), "Delta");
  // The values keep the names of the build; the job keeps its name until Apply.
  EXPECT_EQ(entry->ValueText(), "Beta");
  EXPECT_EQ(beta->GetAssocName(), "Beta");
  // The same text, or none, changes nothing.
  host.answers["ExtEditString"].result = NewStringObject("Delta");
  // Cleared once for both presses below, so the empty refresh list covers the repeated text as
  // well as the missing answer.
  host.calls.clear();
  Press(EditedOption("Beta", "rename_btn"));
  host.answers.erase("ExtEditString");
  Press(EditedOption("Beta", "rename_btn"));
  EXPECT_TRUE(Refreshed().empty());
  EXPECT_EQ(options::CaptionText(*entry), "Delta");
}

}  // namespace
}  // namespace qv::test
