// The job's status attributes and the options that take effect at once: the
// direction, the propagation rules, the versioning policies, the filters and
// the error and warning modes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/job/TriggerKeys.h"
#include "framework/core/Invoke.h"
#include "framework/threads/MessageLoop.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/CVRTOptionNode.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/LoopRunner.h"

namespace {

// What pressing a message's button reaches: the object that asked.
class CButtonRecorder : public CStdFunc {
  QV_DECLARE_CLASS(CButtonRecorder, CStdFunc)
 public:
  // Notes the command of the button, in the order pressed. A PR_Button value that is no message
  // button is passed over.
  void MButtonPressed(DaValueList& in, DaValueList&) {
    auto* button = dynamic_cast<CUserMessageButton*>(in.LookupByKey(PR_Button).GetPtr());
    if (button) pressed.push_back(button->m_CommandID);
  }
  std::vector<CID> pressed;
};

// Counts the job's "M_OnSyncAssocChanged".
class CChangeCounter : public CStdFunc {
  QV_DECLARE_CLASS(CChangeCounter, CStdFunc)
 public:
  void MOnSyncAssocChanged(DaValueList&, DaValueList&) { ++changes; }
  int changes = 0;
};

}  // namespace

// The macros stand between the two unnamed namespaces, and a method is named without its leading
// M: ButtonPressed is MButtonPressed.
QV_REGISTER_CLASS(CButtonRecorder)
QV_REGISTER_METHOD(CButtonRecorder, ButtonPressed)
QV_REGISTER_CLASS(CChangeCounter)
QV_REGISTER_METHOD(CChangeCounter, OnSyncAssocChanged)

namespace {

using qv::test::TriggerFixture;

// Calls a method of the job with the value under PR_Def and reads the answer from the same key. No
// integer there gives -1, which can't be taken for the 0 or 1 the tests expect.
int64_t Answer(CFunc* job, const CID& method, const DaValue& value) {
  DaValueList in{PR_Def, value, method}, out;
  Invoke(job, in, out);
  const DaValue answer = out.LookupByKey(PR_Def);
  return answer.IsInteger() ? answer.GetInt() : -1;
}

// The same for a method without parameters, again with -1 for an answer that is no integer.
int64_t Query(CFunc* job, const CID& method) {
  const DaValue answer = InvokeGet(job, method);
  return answer.IsInteger() ? answer.GetInt() : -1;
}

// The rules are child nodes of the exclusion filter, so adding or removing one shows as a
// difference of one. The tests compare with a count taken earlier, not with a fixed number.
size_t RuleCount(TriggerFixture& fixture) {
  return fixture.Settings().ExclusionFilter->ChildNodes().size();
}

// Serves the loop until the deferred calls have run.
void RunDeferredCalls() {
  // The condition counts its own checks: it is false for the first three and true on the fourth,
  // so the loop gets turns in between without anything to wait for. The five seconds are just the
  // limit.
  int rounds = 0;
  PumpUntil([&] { return ++rounds > 3; }, std::chrono::seconds(5));
}

// A question of the job that waits for an answer, with the buttons given.
CTTPtr<CUserMessage> Question(CSlnDoAssocSync& job, const CID& attribute, int64_t key,
                              std::initializer_list<CID> commands, CButtonRecorder& asker) {
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  // The attribute and its key tell which rule the question belongs to. The severity is given
  // twice, as an attribute of the error and in the message's own field below.
  Invoke2(message.Peek(), M_AddError, attribute, DaValue(key), EATTR_SEVERITY, 6000);
  message->m_Severity = 6000;
  for (const CID& command : commands)
    CUserMessage::AddButton(message->GetButtons().Peek(), &asker, command, 0, DaValue(), NullCID);
  // The buttons are in place before the job gets the message, so the job meets a question that can
  // be answered from the start.
  job.AddUserMessage(CSPtr(message.Peek()), 0);
  return message;
}

// Two questions of the job waiting with every answer a mode can give: one of
// the rule that changes, one of the next rule, which must be left waiting.
struct WaitingQuestions {
  // The second question differs in the key alone, for example 5 beside 4, so a handler that looked
  // at the attribute and not the key would press its buttons too.
  WaitingQuestions(CSlnDoAssocSync& job, const CID& attribute, int64_t key)
      : mine(Question(job, attribute, key, kAnswers, *asker.Peek())),
        other(Question(job, attribute, key + 1, kAnswers, *otherAsker.Peek())) {}

  // The rule's own question got the answers, the other none, and the job the commands.
  void ExpectAnswered(const CTriggerJob& job, const std::vector<CID>& pressed, bool stops) {
    // Compares whole lists, so a second press of the same button or an extra command fails as
    // surely as a missing one.
    EXPECT_EQ(asker->pressed, pressed);
    EXPECT_TRUE(otherAsker->pressed.empty());
    EXPECT_EQ(job.commands, stops ? std::vector<CID>{COMMAND_STOP} : std::vector<CID>{});
  }

  static constexpr std::initializer_list<CID> kAnswers{COMMAND_SKIP, COMMAND_RETRY, COMMAND_IGNORE,
                                                       COMMAND_EXCLUDE};
  // The askers must stay declared above the messages. Members are set up in the order of
  // declaration, and the constructor already dereferences both askers to build the questions.
  CTTPtr<CButtonRecorder> asker = MakeNewObject<CButtonRecorder>();
  CTTPtr<CButtonRecorder> otherAsker = MakeNewObject<CButtonRecorder>();
  CTTPtr<CUserMessage> mine, other;
};

TEST(JobStatus, AttributesAndTheirAggregate) {
  TriggerFixture fixture;
  CTriggerJob& job = *fixture.job.Peek();
  // The settings are applied in order and the aggregate is the highest counted index still set: 2
  // and 6 give 6, and clearing 6 falls back to 2. Indexes 9 to 12 can be set but leave it at 0.
  const struct {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> settings;  // index, value, in order
    int32_t aggregate;
  } cases[] = {
      {"none", {}, 0},
      {"a trigger and waiting retries", {{2, 1}, {6, 1}}, 6},
      {"the retries answered", {{2, 1}, {6, 1}, {6, 0}}, 2},
      {"a tree not ready ranks highest", {{7, 1}, {8, 1}, {3, 1}}, 8},
      {"command attributes never count", {{9, 1}, {10, 1}, {11, 1}, {12, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One job serves the cases, so what the last one set has to be cleared first.
    for (int32_t i = 0; i < CSlnDoAssocSync::kStatusAttributeCount; ++i)
      job.SetStatusAttribute(i, 0);
    for (const auto& [index, value] : c.settings) job.SetStatusAttribute(index, value);
    // What the profile, its groups, the command line and the exit actions ask.
    EXPECT_EQ(job.GetAggregatedGeneralStatus(), c.aggregate);
    // The call by key must give the same number as the direct one above.
    EXPECT_EQ(InvokeGet(&job, M_GetAggregatedGeneralStatus).GetInt(), c.aggregate);
  }
  ScopedErrorContext context;
  // Index 13 is refused rather than stored: the read gives 0, and the write and the read together
  // leave two error texts.
  job.SetStatusAttribute(13, 1);
  EXPECT_EQ(job.GetStatusAttribute(13), 0);
  EXPECT_EQ(context.ErrorTexts().size(), 2u);
}

TEST(JobStatus, TheTriggerAttributesFollowTheSevenOptions) {
  // Column any is expected in attribute 1 and ownTrigger in attribute 2. The log-on and WTS
  // options set the first but leave the second at 0.
  const struct {
    const char* option;
    int32_t any, ownTrigger;
  } cases[] = {
      {"every_time_period_scheduler", 1, 1}, {"when_file_changed_scheduler", 1, 1},
      {"drive_connected_scheduler", 1, 1},   {"before_log_out_scheduler", 1, 1},
      {"using_idle_scheduler", 1, 1},        {"after_log_on_scheduler", 1, 0},
      {"using_WTS_scheduler", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // A new job for each option, so attribute 1 can't be held up by the option tested before.
    TriggerFixture fixture;
    auto* option = dynamic_cast<CIntOptionNode*>(fixture.Settings().OptionNode(c.option));
    ASSERT_NE(option, nullptr);
    // The drive and idle handlers need their services to say anything.
    const bool direct = std::string(c.option) == "drive_connected_scheduler" ||
                        std::string(c.option) == "using_idle_scheduler";
    // Switching the option is enough for five of the seven. For the other two the attributes are
    // recalculated by hand, here and again after switching off.
    option->SetIntValue(1);
    if (direct) fixture.job->RecalculateScheduleStatusAttributes();
    EXPECT_EQ(fixture.job->GetStatusAttribute(1), c.any);
    EXPECT_EQ(fixture.job->GetStatusAttribute(2), c.ownTrigger);
    option->SetIntValue(0);
    if (direct) fixture.job->RecalculateScheduleStatusAttributes();
    EXPECT_EQ(fixture.job->GetStatusAttribute(1), 0);
  }
}

TEST(JobStatus, TheMessageAttributesFollowTheViews) {
  TriggerFixture fixture;
  CTriggerJob& job = *fixture.job.Peek();
  // One error of severity 7000 must raise both attributes and put its text into the job's run
  // error text.
  CTTPtr<CUserMessage> error = MakeNewObject<CUserMessage>();
  Invoke2(error.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject("disk full")),
          EATTR_SEVERITY, 7000);
  error->m_Severity = 7000;
  job.AddUserMessage(CSPtr(error.Peek()), 0);
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeErrorMessages), 1);
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeImportantMessages), 1);
  EXPECT_NE(job.m_sRunErrorText.find("disk full"), std::string::npos) << job.m_sRunErrorText;
  // An empty value stored under the message takes it out of the job's messages. Both attributes
  // and the error text have to follow without a further call.
  job.m_UserMessagesPtr->LSet(DaValue(CSPtr(error.Peek())), DaValue());
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeErrorMessages), 0);
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeImportantMessages), 0);
  EXPECT_EQ(job.m_sRunErrorText, "");
  ScopedErrorContext context;
  // Called without its item, the handler reports the missing parameter and nothing more.
  InvokeNoParams(&job, M_OnNewItem);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Item parameter is not supplied"});
}

TEST(JobDirection, SettingTheStoredDirectionAgainChangesNothing) {
  TriggerFixture fixture;
  CTriggerJob& job = *fixture.job.Peek();
  CTTPtr<CChangeCounter> counter = MakeNewObject<CChangeCounter>();
  AddEventHandler(&job, M_OnSyncAssocChanged, counter.Peek());
  // The direction is given as the ID of the super tree object, while the settings keep the tree's
  // own m_cidTreeID. The test needs both spellings.
  CSyncSuperTreeDoc* winner = fixture.SuperTree(1);
  const DaValue winnerObject(CID(CThreadGlobals::Instance().FuncToID(winner)));

  ScopedErrorContext context;
  EXPECT_EQ(Query(&job, M_GetMimicDeleted), 1);
  Invoke1(&job, M_SetSyncDirection, PR_Def, winnerObject);
  EXPECT_EQ(fixture.Settings().winner_tree_id->IDValue(), winner->m_cidTreeID);
  // A one-way job carries no deletions over; the new filter rule and the
  // direction each have the items decide again.
  EXPECT_EQ(Query(&job, M_GetMimicDeleted), 0);
  EXPECT_EQ(job.reevaluations, 2);
  // The counts are taken after the first change, so the loop below measures what the repeats add,
  // which must be nothing.
  const int changes = counter->changes;
  const size_t rules = RuleCount(fixture);

  // The same direction twice, once as the object's ID and once as the stored tree ID. Both have to
  // be recognised as what is already set.
  for (const DaValue& again : {winnerObject, DaValue(winner->m_cidTreeID)}) {
    Invoke1(&job, M_SetSyncDirection, PR_Def, again);
    // Deferred work has to run before the counts are compared, or a late change would go unseen.
    RunDeferredCalls();
    EXPECT_EQ(job.reevaluations, 2);
    EXPECT_EQ(counter->changes, changes);
    EXPECT_EQ(RuleCount(fixture), rules);
  }
  Invoke1(&job, M_SetSyncDirection, PR_Def, DaValue(DIRECTION_OMBRIX));
  EXPECT_EQ(fixture.Settings().winner_tree_id->IDValue(), DIRECTION_OMBRIX);
  // Both ways again: the propagation stays as it was made.
  EXPECT_EQ(Query(&job, M_GetMimicDeleted), 0);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobDirection, ADirectionSetInTheOptionsWindowIsApplied) {
  TriggerFixture fixture;
  CTriggerJob& job = *fixture.job.Peek();
  CTTPtr<CChangeCounter> counter = MakeNewObject<CChangeCounter>();
  AddEventHandler(&job, M_OnSyncAssocChanged, counter.Peek());
  // With this trigger on, the scheduler holds an entry for the folder watchers. It is counted here
  // and then removed, so the equal count further down shows that the new direction put it back.
  fixture.Settings().when_file_changed_scheduler->SetIntValue(1);
  const size_t entries = fixture.Scheduler()->EntryCount();
  fixture.Scheduler()->RemoveEntry(&job, M_InitializeFolderChangeNotification);

  // Writes the option itself instead of calling M_SetSyncDirection, as the window does. One
  // reevaluation follows and not two, because no filter rule is added on this way.
  fixture.Settings().winner_tree_id->SetIDValue(fixture.SuperTree(0)->m_cidTreeID);
  RunDeferredCalls();
  EXPECT_EQ(job.reevaluations, 1);
  EXPECT_EQ(counter->changes, 1);
  // The watchers follow the new direction, the propagation is the user's.
  EXPECT_EQ(fixture.Scheduler()->EntryCount(), entries);
  EXPECT_EQ(Query(&job, M_GetMimicDeleted), 1);
  // A second round shows that applying the direction didn't queue another reevaluation.
  RunDeferredCalls();
  EXPECT_EQ(job.reevaluations, 1);
}

TEST(JobDirection, WhatNamesNoFolderOfTheJobIsRefused) {
  TriggerFixture fixture;
  // Gives a real super tree that belongs to a different job, so being the right type of object is
  // not enough to be accepted.
  TriggerFixture other;
  const struct {
    const char* name;
    DaValue value;
  } cases[] = {
      {"another job's folder",
       DaValue(CID(CThreadGlobals::Instance().FuncToID(other.SuperTree(0))))},
      {"no object", DaValue(CID("nothing at all"))},
      {"the job itself", DaValue(CID(CThreadGlobals::Instance().FuncToID(fixture.job.Peek())))},
      {"an integer", DaValue(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A context for each case, so that the error text found belongs to the value just tried.
    ScopedErrorContext context;
    Invoke1(fixture.job.Peek(), M_SetSyncDirection, PR_Def, c.value);
    // The refused value must leave the setting as a new job has it, both ways.
    EXPECT_EQ(fixture.Settings().winner_tree_id->IDValue(), DIRECTION_OMBRIX);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnDoAssocSync::MSetSyncDirection"));
  }
}

// The two kinds follow one pattern: 0 adds a rule to the filter, 1 removes it, and the matching
// query answers 0 while the rule is there. The other kind's query must stay at 1.
TEST(JobPropagation, RulesAreAddedOnceAndRemoved) {
  for (const CID& kind : {M_SetMimicDeleted, M_SetMimicChanged}) {
    SCOPED_TRACE(kind.ToString());
    TriggerFixture fixture;
    CSlnDoAssocSync* job = fixture.job.Peek();
    const CID query = kind == M_SetMimicDeleted ? M_GetMimicDeleted : M_GetMimicChanged;
    const CID otherQuery = kind == M_SetMimicDeleted ? M_GetMimicChanged : M_GetMimicDeleted;
    const size_t rules = RuleCount(fixture);
    EXPECT_EQ(Answer(job, kind, DaValue(0)), 0);
    // Asking again succeeds with 0 but adds no second rule, so the count is one higher and not
    // two.
    EXPECT_EQ(Answer(job, kind, DaValue(0)), 0);
    EXPECT_EQ(RuleCount(fixture), rules + 1);
    EXPECT_EQ(Query(job, query), 0);
    EXPECT_EQ(Query(job, otherQuery), 1);
    EXPECT_EQ(Answer(job, kind, DaValue(1)), 0);
    EXPECT_EQ(RuleCount(fixture), rules);
    EXPECT_EQ(Query(job, query), 1);
    // Nothing left to remove.
    EXPECT_EQ(Answer(job, kind, DaValue(1)), 1);
  }
}

TEST(JobPropagation, TheOptionsAddAndRemoveTheRuleAfterTheChange) {
  TriggerFixture fixture;
  CSlnDoAssocSync* job = fixture.job.Peek();
  // Pairs each option node with the query that must show its effect.
  for (const auto& [option, query] :
       {std::pair{fixture.Settings().propagate_deletion_state.Peek(), M_GetMimicDeleted},
        std::pair{fixture.Settings().propagate_modification_state.Peek(), M_GetMimicChanged}}) {
    SCOPED_TRACE(option->NameText());
    // The first 1 asks for what a new job already answers, 0 brings the rule in, and the last 1
    // takes it out again.
    for (const int32_t value : {1, 0, 1}) {
      option->SetIntValue(value);
      // The rule follows once the option change is complete.
      RunDeferredCalls();
      EXPECT_EQ(Query(job, query), value);
    }
  }
}

TEST(JobOptions, PoliciesAndFiltersReachTheRun) {
  TriggerFixture fixture;
  for (CIntOptionNode* policy :
       {fixture.Settings().ChangePolicy.Peek(), fixture.Settings().DeletePolicy.Peek()})
    policy->SetIntValue(policy->IntValue() == 0 ? 1 : 0);
  // One entry for each policy switched, in the order of the loop: 1 for changes, then 2 for
  // deletions.
  EXPECT_EQ(fixture.job->policies, (std::vector<int32_t>{1, 2}));
  // Measured against the count so far, since the policy changes before it are not what is tested
  // here.
  const int before = fixture.job->reevaluations;
  fixture.Settings().filters_form->SetValue("changed");
  EXPECT_EQ(fixture.job->reevaluations, before + 1);
}

TEST(JobOptions, AChangedModeAnswersTheWaitingMessages) {
  // The mode number decides the answer. For error groups 0 stops the job, 1 leaves the question
  // waiting, 2 skips and 3 retries; for warnings 0 stops, 2 ignores and 3 excludes.
  const struct {
    const char* name;
    CID handler;
    CID attribute;
    int32_t mode;
    std::vector<CID> pressed;
    bool stops;
  } cases[] = {
      {"error group, skip",
       M_OnErrorSettingsChanged,
       EATTR_SYNC_ITEM_GROUP_ERROR_ID,
       2,
       {COMMAND_SKIP},
       false},
      {"error group, retry",
       M_OnErrorSettingsChanged,
       EATTR_SYNC_ITEM_GROUP_ERROR_ID,
       3,
       {COMMAND_RETRY},
       false},
      {"error group, ask", M_OnErrorSettingsChanged, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 1, {}, false},
      {"error group, stop", M_OnErrorSettingsChanged, EATTR_SYNC_ITEM_GROUP_ERROR_ID, 0, {}, true},
      {"warning, ignore",
       M_OnWarningSettingsChanged,
       EATTR_SYNC_ITEM_WARNING_ID,
       2,
       {COMMAND_IGNORE},
       false},
      {"warning, exclude",
       M_OnWarningSettingsChanged,
       EATTR_SYNC_ITEM_WARNING_ID,
       3,
       {COMMAND_EXCLUDE},
       false},
      {"warning, stop", M_OnWarningSettingsChanged, EATTR_SYNC_ITEM_WARNING_ID, 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerFixture fixture;
    CTriggerJob& job = *fixture.job.Peek();
    // Key 4 is the rule that changes, and it has to match the parent node below. The question with
    // key 5 must stay unanswered.
    WaitingQuestions questions(job, c.attribute, 4);
    // The changed mode node below its group (named for error groups, valued
    // with the warning's ID for warnings).
    CTTPtr<CIntOptionNode> parent = MakeNewObject<CIntOptionNode>();
    // The name serves the error cases and the value the warning cases, so one parent fits the
    // whole table.
    parent->SetName("error_group_4");
    parent->SetIntValue(4);
    CTTPtr<CCVRTOptionNode> mode = MakeNewObject<CCVRTOptionNode>();
    mode->SetName("man");
    // The handler is given just the mode node, so it has to learn the rule from the parent. The
    // node must be attached before the call.
    parent->AddChildNode(mode.Peek());
    mode->SetIntValue(c.mode);
    // Drops commands given while the job was set up, so the list holds what the handler causes.
    job.commands.clear();
    ScopedErrorContext context;
    // The nodes are no part of the job's settings, so the handler is called by hand here. The next
    // test takes the way through the settings.
    Invoke1(&job, c.handler, PR_Def, DaValue(CSPtr(mode.Peek())));
    questions.ExpectAnswered(job, c.pressed, c.stops);
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

}  // namespace

// The same answers when the mode is changed in the job's settings, as the
// options window changes it: on the node itself, in a group added later, or
// by merging an edited copy.
TEST(JobOptions, AModeChangedInTheSettingsAnswersTheWaitingMessages) {
  using Change = void (*)(CAssociationSettings&);
  // The key is the rule whose question should be answered, and a case without presses or a stop
  // expects both questions to be left alone.
  const struct {
    const char* name;
    CID attribute;
    int64_t key;
    // A plain function pointer, so the lambdas below can't capture anything and get the settings
    // as their argument.
    Change change;
    std::vector<CID> pressed;
    bool stops;
  } cases[] = {
      {"a warning's manual mode",
       EATTR_SYNC_ITEM_WARNING_ID,
       1,
       [](CAssociationSettings& settings) { settings.warning_man_deletion_file->SetIntValue(3); },
       {COMMAND_EXCLUDE},
       false},
      {"the permanent group's manual mode",
       EATTR_SYNC_ITEM_GROUP_ERROR_ID,
       0,
       [](CAssociationSettings& settings) { settings.man->SetIntValue(3); },
       {COMMAND_RETRY},
       false},
      {"a group added afterwards",
       EATTR_SYNC_ITEM_GROUP_ERROR_ID,
       4,
       [](CAssociationSettings& settings) {
         // Group 4 is added after its question is already waiting. Setting the mode of the new
         // group must still find that question.
         const DaValueList group{DaValue::Strong(settings.ErrorList.Peek()), DaValue(4)};
         const COptionNodePtr added = settings.ErrorList->AddNewChild(&group, nullptr);
         // The new group has to bring its own "aut" child of an integer type, since the result of
         // the cast is used unchecked.
         dynamic_cast<CIntOptionNode*>(added.Peek()->GetByName("aut").Peek())->SetIntValue(2);
       },
       {COMMAND_SKIP},
       false},
      {"an edited copy merged in",
       EATTR_SYNC_ITEM_WARNING_ID,
       3,
       [](CAssociationSettings& settings) {
         // The copy starts equal to the settings and differs in one node, so merging it back must
         // act on that mode alone. Mode 0 gives a stop and no presses.
         CTTPtr<CAssociationSettings> edited = MakeNewObject<CAssociationSettings>();
         edited->CopyFromOther(&settings);
         edited->warning_aut_other->SetIntValue(0);
         settings.CopyFromOther(edited.Peek());
       },
       {},
       true},
      {"a mode set to its own value",
       EATTR_SYNC_ITEM_WARNING_ID,
       0,
       [](CAssociationSettings& settings) {
         // Writing the value a node already has is no change, so neither an answer nor a stop may
         // follow.
         settings.warning_man_important_file->SetIntValue(
             static_cast<int32_t>(settings.warning_man_important_file->IntValue()));
       },
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerFixture fixture;
    CTriggerJob& job = *fixture.job.Peek();
    // Built before the change, because the point is that questions already waiting get the answer.
    WaitingQuestions questions(job, c.attribute, c.key);
    job.commands.clear();
    ScopedErrorContext context;
    c.change(fixture.Settings());
    // No loop is served after the change, so the answers must have been given by the time the
    // setting call returns.
    questions.ExpectAnswered(job, c.pressed, c.stops);
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}
