// The trees the options window builds over profiles of two, one and no
// jobs, the tree of pages its frame shows, and the pages of one job.
#include <gtest/gtest.h>

#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "framework/core/Invoke.h"
#include "framework/values/KeyConversions.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/IntOptionNode.h"
#include "tests/ui/options/OptionsTestWorld.h"
#include "ui/options/OptionFrameWnd.h"

namespace qv::test {
namespace {

class OptionTreesTest : public OptionsTestWorld {
 protected:
  // The frame's items, a line each: depth, image index, text.
  std::string TreeItems() const {
    std::string lines;
    const COptionTreeView* tree = window->OptionFrame()->m_pTreeView;
    tree->ForEachItem([&](COptionTreeView::Item item) {
      int depth = 0;
      for (auto parent = tree->GetParentItem(item); parent; parent = tree->GetParentItem(parent))
        ++depth;
      lines += std::string(static_cast<size_t>(depth) * 2, ' ') +
               std::to_string(tree->GetItemImage(item)) + " " + tree->GetItemText(item) + "\n";
    });
    return lines;
  }
  void Remove(CSlnDoAssocSync* job) { runner->RemoveAssoc(job); }
};

constexpr char kOrderPageHead[] =
    "Profile 10 6\n"
    "  Reorder 30 9\n"
    "    Reorder 91 0\n"
    "      ButtonUp 50 0\n"
    "      ButtonDown 50 0\n"
    "      ButtonGoto 50 0\n"
    "      ButtonRename 50 0\n";

TEST_F(OptionTreesTest, TwoJobsGiveTheOrderListTheGroupPageAndBothJobTrees) {
  ASSERT_TRUE(Open());
  ASSERT_FALSE(context.HasError()) << context.ErrorTexts().front();
  const std::string profile = Dump(window->m_spProfileEdit.Peek(), 3);
  EXPECT_EQ(profile.substr(0, sizeof kOrderPageHead - 1), kOrderPageHead);
  EXPECT_NE(profile.find("      Association 12 0\n      Association 12 0\n  Group 30 10\n"
                         "    Group 60 0\n      Team 18 0\n      AddNewGroup 50 0\n"
                         "  AssociationList 60 1\n    Association 32 7\n"),
            std::string::npos)
      << profile;
  EXPECT_EQ(Dump(EditedJob("Alpha"), 1),
            "Association 32 7\n"
            "  rename_btn 50 0\n"
            "  synchronization_form 30 11\n"
            "  schedule_form 30 12\n"
            "  filters_form 30 13\n"
            "  delete_change_policy_form 30 14\n"
            "  errors_form 30 15\n"
            "  custom_action_form 30 16\n"
            "  collection_state 0 0\n");
  EXPECT_EQ(Dump(window->m_spGroupsEdit->GetChildNodeByIndex(0)->GetChildNodeByIndex(0).Peek(), 2),
            "Team 18 0\n  btn 30 0\n  more 30 0\n  Alpha 17 0\n    btn 30 0\n");
  // The reference trees are the same shape, the jobs' own trees among them.
  EXPECT_EQ(Dump(window->m_spProfileRef.Peek(), 2), Dump(window->m_spProfileEdit.Peek(), 2));
  EXPECT_EQ(window->m_spJobListRef->GetChildNodeByIndex(0).Peek(), alpha->Settings()->Options());
  // One entry per job, the same node in both order lists, titled with the job's name.
  const COptionNodePtr entry = window->m_spOrderEdit->GetChildNodeByIndex(4);
  EXPECT_EQ(entry.Peek(), window->m_spOrderRef->GetChildNodeByIndex(4).Peek());
  EXPECT_EQ(entry->ValueText(), "Alpha");
  EXPECT_EQ(options::CaptionText(*entry.Peek()), "Alpha");
  EXPECT_EQ(options::CaptionText(*EditedJob("Beta")), "Beta");
}

TEST_F(OptionTreesTest, OneJobAndNoJob) {
  Remove(beta);
  ASSERT_TRUE(Open());
  EXPECT_EQ(window->m_spJobListEdit->ChildNodes().size(), 1u);
  EXPECT_EQ(ChildNames(window->m_spOrderEdit.Peek()),
            (std::vector<std::string>{"ButtonUp", "ButtonDown", "ButtonGoto", "ButtonRename",
                                      "Association"}));
  Close();
  Remove(alpha);
  ASSERT_TRUE(Open());
  ASSERT_FALSE(context.HasError()) << context.ErrorTexts().front();
  EXPECT_EQ(Dump(window->m_spProfileEdit.Peek(), 3),
            std::string(kOrderPageHead) +
                "  Group 30 10\n"
                "    Group 60 0\n"
                // The group's job is gone: the group stays, empty.
                "      Team 18 0\n"
                "      AddNewGroup 50 0\n"
                "  AssociationList 60 1\n");
}

TEST_F(OptionTreesTest, TheTreeOfPagesHasAnItemPerPageWithTheIconOfItsKind) {
  ASSERT_TRUE(Open());
  const std::string items = TreeItems();
  // The application's pages stand at the top, the job pages below their job.
  EXPECT_EQ(items.substr(0, items.find("  5 ")),
            "0 Application\n1 Presentation\n2 Event log\n3 Notifications\n4 Profile\n");
  EXPECT_NE(items.find("  5 Job order\n  6 Job groups\n  7 Alpha\n    8 "), std::string::npos) << items;
  EXPECT_NE(items.find("    12 "), std::string::npos) << items;
  EXPECT_NE(items.find("  7 Beta\n"), std::string::npos) << items;
  // No item for the job list, the buttons or anything below the pages.
  EXPECT_EQ(items.find("Jobs"), std::string::npos) << items;
  EXPECT_EQ(items.find("Up"), std::string::npos) << items;
  // The page shown first is the first item's; the page draws it from the tree's model.
  EXPECT_EQ(window->m_spCurrentNode.Peek(), window->m_spAppOptionsEdit.Peek());
  EXPECT_EQ(window->m_spCurrentNodeTwin.Peek(), window->m_spAppOptions.Peek());
  const std::vector<std::string> models = PageCalls(kShimTree);
  ASSERT_FALSE(models.empty());
  EXPECT_NE(models.back().find(R"("images":["tree/320.svg",)"), std::string::npos);
  EXPECT_NE(models.back().find(R"("text":"Application","image":0,"node":")"), std::string::npos);
}

TEST_F(OptionTreesTest, AJobPageSelectedInThePageShowsItsNodeAndATwinOfTheJobsOwnTree) {
  ASSERT_TRUE(Open());
  COptionFrameWnd* frame = window->OptionFrame();
  COptionNode* filters = EditedOption("Beta", "filters_form");
  const COptionTreeView::Item item = frame->m_pTreeView->FindItem(filters);
  ASSERT_NE(item, COptionTreeView::kRoot);
  host.calls.clear();
  CPageSession::MemberCall call;
  call.window = frame->Window();
  call.member = std::string(kShimTreeSelect);
  call.arguments = {DaValue(item)};
  frame->OnMember(call);
  EXPECT_EQ(window->m_spCurrentNode.Peek(), filters);
  EXPECT_EQ(window->m_spCurrentNodeTwin.Peek(), beta->Settings()->filters_form.Peek());
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].function, "ExtRefreshView");
  EXPECT_EQ(OptionNodeOf(host.calls[0].arguments[0]), filters);
  // "M_ShowJob" with a job's own root shows its edited copy.
  DaValueList in{PR_Def, DaValue::Weak(alpha->Settings()->Options()), M_ShowJob}, out;
  Invoke(window.Peek(), in, out);
  EXPECT_EQ(window->m_spCurrentNode.Peek(), EditedJob("Alpha"));
}

TEST_F(OptionTreesTest, TheWinnerChoicesAreTheFoldersThenBothWaysAndTheJobsDirectionIsChosen) {
  ASSERT_TRUE(Open());
  COptionNode* winner = EditedOption("Alpha", "winner_tree_id");
  const std::vector<COptionNodePtr> choices = winner->ChildNodes();
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0]->ValueText(), IDToHexText(alphaLocal->m_cidTreeID));
  EXPECT_EQ(choices[1]->ValueText(), IDToHexText(alphaFtp->m_cidTreeID));
  EXPECT_EQ(choices[2]->ValueText(), IDToHexText(DIRECTION_OMBRIX));
  EXPECT_EQ(winner->ValueText(), IDToHexText(DIRECTION_OMBRIX));
  Close();
  // A job led by a folder has that folder chosen.
  alpha->Settings()->winner_tree_id->SetIDValue(alphaFtp->m_cidTreeID);
  ASSERT_TRUE(Open());
  EXPECT_EQ(EditedOption("Alpha", "winner_tree_id")->ValueText(),
            IDToHexText(alphaFtp->m_cidTreeID));
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionTreesTest, ThePropagateOptionsShowWhatTheJobDoesAndCountAsUnchanged) {
  alpha->Settings()->propagate_deletion_state->SetValue("0");
  ASSERT_TRUE(Open());
  const int64_t shown = dynamic_cast<CIntOptionNode*>(EditedOption("Alpha", "propagate_deletion_state"))
                            ->IntValue();
  EXPECT_EQ(shown, InvokeGet(alpha, M_GetMimicDeleted).GetInt() == 1 ? 1 : 0);
  EXPECT_EQ(alpha->Settings()->propagate_deletion_state->IntValue(), shown);
  // Nothing edited: the job's page has no change.
  DaValueList in{PR_Def, DaValue::Weak(EditedJob("Alpha")), M_IsChangedNode}, out;
  window->SetCurrentNode(EditedJob("Alpha"));
  Invoke(window.Peek(), in, out);
  EXPECT_EQ(out.LookupByKey(PR_Def).GetInt(), 0);
}

}  // namespace
}  // namespace qv::test
