// Values set in the options window: the check against the node's pattern,
// the options that follow another, the winner folder's rule, the changed
// mark, the file-manager menu and the date fields.
#include <gtest/gtest.h>

#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/Invoke.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TimeConversions.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/IntOptionNode.h"
#include "settings/stores/ExplorerRegistration.h"
#include "tests/ui/options/OptionsTestWorld.h"
#include "ui/options/NodeOperations.h"

namespace qv::test {
namespace {

// Sets values through the options window and checks what becomes of them: whether they are taken,
// which other options follow, and whether a page then counts as changed. SetUp opens the window,
// and the edits go to its edited trees, while the job's own settings are read separately to show
// they stay as they were. The fake page supplies the answers to pattern checks and prompts, and
// records what it was asked. Those answers stay in force until a test replaces or erases them.
class OptionValuesTest : public OptionsTestWorld {
 protected:
  void SetUp() override { ASSERT_TRUE(Open()); }
  // The node must be an integer option; for another kind the cast gives null.
  int64_t IntOf(COptionNode* node) { return dynamic_cast<CIntOptionNode*>(node)->IntValue(); }
  // Makes the page current before asking, because the window answers 0 when no page is shown. A
  // reply without PR_Def becomes nullopt, which keeps "no answer" apart from "not changed".
  std::optional<int32_t> IsChanged(COptionNode* page) {
    window->SetCurrentNode(page);
    DaValueList in{PR_Def, DaValue::Weak(page), M_IsChangedNode}, out;
    Invoke(window.Peek(), in, out);
    const DaValue* answer = out.FindByKey(PR_Def);
    if (!answer) return std::nullopt;
    return static_cast<int32_t>(answer->GetInt());
  }
  // Sets the page's verdict on the next pattern checks: 1 accepts the text, 0 refuses it.
  void PageMatches(int answer) { host.answers["ExtStringMatch"].result = answer; }
};

TEST_F(OptionValuesTest, AValueIsSetOnlyWhenTheProgramAndThePageTakeItsPattern) {
  COptionNode* items = EditedAppOption("ItemsPerPage");
  // The pattern admits 10 to 100: two digits without a leading zero, or exactly 100. So "5" is too
  // short, "101" is neither form, and "4O" ends in a letter.
  ASSERT_EQ(items->GetValidationPattern(), R"(^([1-9]\d|100)$)");
  // The last field counts the questions to the page. It is 0 where the program's own check already
  // refuses the value, so that check runs first and the page is asked only about values that pass
  // it.
  const struct {
    const char* value;
    int page;
    std::optional<std::string> answer;
    size_t asked;
  } cases[] = {
      {"40", 1, "40", 1},
      {"100", 1, "100", 1},
      {"40", 0, std::nullopt, 1},  // the page refuses
      {"5", 1, std::nullopt, 0},   // the page would take it, the program does not
      {"101", 1, std::nullopt, 0},
      {"4O", 1, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Gives each case a known old value, so a refusal shows as 15 left in place.
    items->SetValue("15");
    PageMatches(c.page);
    host.calls.clear();
    EXPECT_EQ(SetValue(items, DaValue(NewStringObject(c.value))), c.answer);
    EXPECT_EQ(items->ValueText(), c.answer.value_or("15"));
    ASSERT_EQ(PageCalls("ExtStringMatch").size(), c.asked);
    if (c.asked) {
      // The page receives the text first and the pattern second.
      EXPECT_EQ(host.calls[0].texts, (std::vector<std::string>{c.value, R"(^([1-9]\d|100)$)"}));
    }
  }
  // Without a pattern the page is not asked.
  PageMatches(0);
  host.calls.clear();
  // The page is set to refuse at this point, yet the value is taken, because an option without a
  // pattern does not depend on its verdict.
  EXPECT_EQ(SetValue(EditedAppOption("ShowBanner"), DaValue(0)), "0");
  EXPECT_TRUE(PageCalls("ExtStringMatch").empty());
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionValuesTest, TheRetryWaitAndTheLockCheckFollowEachOtherAndTheSessionLockTheErrors) {
  const int64_t liveWait = alpha->Settings()->wait_before_retry->IntValue();
  // The second row runs the link the other way with a new number: the wait stands at 25 from the
  // first row, and setting it to 35 must pull the lock check along.
  const struct {
    const char* set;
    int value;
    const char* follower;
  } cases[] = {
      {"check_timeout_lock", 25, "wait_before_retry"},
      {"wait_before_retry", 35, "check_timeout_lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    host.calls.clear();
    ASSERT_TRUE(SetValue(EditedOption("Alpha", c.set), DaValue(c.value)));
    EXPECT_EQ(IntOf(EditedOption("Alpha", c.follower)), c.value);
    // One refresh in total, although two options now have new values.
    EXPECT_EQ(PageCalls("ExtRefreshView").size(), 1u);
  }
  COptionNode* unspecified = EditedOption("Alpha", "error_group_0");
  // Puts in a value other than the 3 expected later, so the change made by the session lock can be
  // seen.
  unspecified->GetChildNodeByIndex(0)->SetValue("1");
  // Switching off comes first: it shows that this direction leaves the error choices alone, and it
  // makes the following 1 a real change.
  SetValue(EditedOption("Alpha", "using_session_lock"), DaValue(0));
  EXPECT_EQ(unspecified->GetChildNodeByIndex(0)->ValueText(), "1");
  SetValue(EditedOption("Alpha", "using_session_lock"), DaValue(1));
  EXPECT_EQ(unspecified->GetChildNodeByIndex(0)->ValueText(), "3");
  EXPECT_EQ(unspecified->GetChildNodeByIndex(1)->ValueText(), "3");
  // The job's own options are untouched until Apply.
  EXPECT_EQ(alpha->Settings()->wait_before_retry->IntValue(), liveWait);
}

TEST_F(OptionValuesTest, AWinnerFolderTurnsPropagatedDeletionsOffBothWaysLeavesThem) {
  COptionNode* winner = EditedOption("Alpha", "winner_tree_id");
  COptionNode* propagate = EditedOption("Alpha", "propagate_deletion_state");
  // Only a folder as winner forces the option to 0: with both ways, 1 stays 1; with the local
  // folder, 1 becomes 0; with the FTP folder, 0 simply stays 0.
  const struct {
    CID folder;
    int64_t before;
    int64_t after;
  } cases[] = {
      {DIRECTION_OMBRIX, 1, 1},
      {alphaLocal->m_cidTreeID, 1, 0},
      {alphaFtp->m_cidTreeID, 0, 0},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, since an earlier case may have turned the option off.
    dynamic_cast<CIntOptionNode*>(propagate)->SetIntValue(static_cast<int32_t>(c.before));
    // The winner is chosen by the hex text of the folder's ID, the same form its choice nodes
    // carry as their values.
    SetValue(winner, DaValue(NewStringObject(IDToHexText(c.folder))));
    EXPECT_EQ(IntOf(propagate), c.after) << IDToHexText(c.folder);
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionValuesTest, TheChangedMarkFollowsTheEditsOfEachKindOfPage) {
  COptionNode* job = EditedJob("Alpha");
  COptionNode* schedule = EditedOption("Alpha", "schedule_form");
  COptionNode* presentation = EditedAppOption("Presentation_form");
  // The order page is the parent of the order list, whereas the group page is held by the window
  // directly.
  COptionNode* order = window->m_spOrderEdit->GetParent().Peek();
  COptionNode* groups = window->m_spGroupsEdit.Peek();
  EXPECT_EQ(IsChanged(job), 0);
  EXPECT_EQ(IsChanged(schedule), 0);
  EXPECT_EQ(IsChanged(presentation), 0);
  EXPECT_EQ(IsChanged(groups), 0);
  EXPECT_EQ(IsChanged(order), std::nullopt) << "an unchanged order gets no answer";
  // The edits from here on add up. This one marks the page it stands on and the job above it, but
  // not the filter page beside it.
  SetValue(EditedOption("Alpha", "after_log_on_scheduler"), DaValue(1));
  EXPECT_EQ(IsChanged(schedule), 1);
  EXPECT_EQ(IsChanged(job), 1);
  EXPECT_EQ(IsChanged(EditedOption("Alpha", "filters_form")), 0);
  SetValue(EditedAppOption("ItemsPerPage"), DaValue(20));
  EXPECT_EQ(IsChanged(presentation), 1);
  options::SetCaptionText(*EditedJob("Beta"), "Gamma");
  EXPECT_EQ(IsChanged(EditedOption("Beta", "filters_form")), 1) << "its job is renamed";
  // The profile's root also counts as changed once jobs below it have been edited.
  EXPECT_EQ(IsChanged(window->m_spProfileEdit.Peek()), 1);
  // Beta starts second, so it has to be selected and moved up to give an order that really
  // differs.
  SetValue(window->m_spOrderEdit.Peek(), DaValue(NewStringObject("Beta")));
  Press(window->m_spOrderEdit->GetByName("ButtonUp").Peek());
  EXPECT_EQ(IsChanged(order), 1);
  Press(window->m_spGroupsEdit->GetByName("AddNewGroup").Peek());
  EXPECT_EQ(IsChanged(groups), 1);
  // No page shown: nothing is changed.
  window->SetCurrentNode(nullptr);
  // Asked directly, because IsChanged would make the page current again. Alpha does carry an edit,
  // so the 0 comes from there being no current page.
  DaValueList in{PR_Def, DaValue::Weak(job), M_IsChangedNode}, out;
  Invoke(window.Peek(), in, out);
  EXPECT_EQ(out.LookupByKey(PR_Def).GetInt(), 0);
}

TEST_F(OptionValuesTest, TheFileManagerMenuFollowsItsOptionAtOnceWithoutApply) {
  COptionNode* ludmoor = EditedAppOption("Ludmoor");
  // Switched on and then off, so at least one of the two is a real change whatever the state was
  // before.
  SetValue(ludmoor, DaValue(1));
  EXPECT_EQ(isLudmoorEnabled(), 1);
  SetValue(ludmoor, DaValue(0));
  EXPECT_EQ(isLudmoorEnabled(), 0);
  // The live application setting has followed too, not just the window's edited copy.
  EXPECT_EQ(appSettings->Ludmoor->IntValue(), 0);
}

TEST_F(OptionValuesTest, ThePagesPromptAnswersANewTextOrNothing) {
  // Sends the prompt text under PR_Def and the current text under PR_Value; the reply comes back
  // under PR_Def, and one that is not a string counts as nothing.
  const auto ask = [&](const char* current) {
    DaValueList in{PR_Def, DaValue(NewStringObject("New name:")), PR_Value,
                   DaValue(NewStringObject(current)), M_CreateDialogToChangeString},
        out;
    Invoke(window.Peek(), in, out);
    std::string text;
    return GetStringObjectText(out.LookupByKey(PR_Def), text) ? std::optional(text) : std::nullopt;
  };
  host.answers["ExtEditString"].result = NewStringObject("Renamed");
  EXPECT_EQ(ask("Group"), "Renamed");
  // The page gets them the other way round: the current text first, then the prompt.
  EXPECT_EQ(host.calls.back().texts, (std::vector<std::string>{"Group", "New name:"}));
  // An answer equal to the current text is treated like no answer, so a caller need not compare
  // the two.
  EXPECT_EQ(ask("Renamed"), std::nullopt);
  host.answers.erase("ExtEditString");
  EXPECT_EQ(ask("Group"), std::nullopt);
}

TEST_F(OptionValuesTest, ADateTextSetsTheTimeBesideItWhenItReadsAsADate) {
  COptionNode* rule = EditedOption("Alpha", "PermitionFilter")->GetChildNodeByIndex(0).Peek();
  COptionNode* after = rule->GetByName("MT_after").Peek();
  ASSERT_TRUE(after);
  // The field's children are used by position: the time is first, the text second, and the caption
  // showing the date mask third.
  auto* time = dynamic_cast<CIntOptionNode*>(after->GetChildNodeByIndex(0).Peek());
  COptionNode* text = after->GetChildNodeByIndex(1).Peek();
  auto* constants = FindGlobalObject<CApplicationConstantDefinition>();
  ASSERT_TRUE(constants && constants->Pattern());
  EXPECT_EQ(text->GetValidationPattern(), constants->Pattern()->Text());
  EXPECT_EQ(options::CaptionText(*after->GetChildNodeByIndex(2).Peek()), constants->Mask()->Text());
  std::string written;
  // The text is written with the same conventions the pattern and mask come from, so it fits the
  // field in whatever date format is in use.
  ASSERT_TRUE(FILETIMEToLocalStringFullHour(133000000000000000ull, written, &constants->Conventions()));
  ASSERT_TRUE(SetValue(text, DaValue(NewStringObject(written))));
  const int64_t stored = time->IntValue();
  EXPECT_NE(stored, 0);
  // The same date again is no change; a text that is no date leaves the time.
  time->m_nChangeCount = 0;
  // Emptying the text and writing the same date back must leave both the time and its change count
  // alone.
  text->SetValue("");
  text->SetValue(written);
  EXPECT_EQ(time->IntValue(), stored);
  EXPECT_EQ(time->m_nChangeCount, 0u);
  // The handler is called by hand, so the check does not depend on whether setting the text raises
  // it; the second call gets a text that cannot be read as a date.
  options::OnFileTimeStringChanged(DaValue::Weak(text));
  text->ResetValue("no date");
  options::OnFileTimeStringChanged(DaValue::Weak(text));
  EXPECT_EQ(time->IntValue(), stored);
}

}  // namespace
}  // namespace qv::test
