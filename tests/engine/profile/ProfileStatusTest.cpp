// The profile's status from its jobs', the groups' status, commands for all
// jobs, the profile's user messages, the idle switch and path changes.
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/profile/IdleDetectionSwitch.h"
#include "messages/UserMessage.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/support/ContainerTestSupport.h"

// A job whose general status the test sets, and which records the commands
// it is given.
class CStatusJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CStatusJob, CSlnDoAssocSync)
 public:
  int32_t GetAggregatedGeneralStatus() override { return status; }
  CommandOutcome TakeUserCommand(const CID& command, const DaValue&) override {
    commands.push_back(command);
    return CommandOutcome();
  }
  int32_t status = 0;
  std::vector<CID> commands;
};
// Makes the class known by its key, so that the fixture can create one with
// CreateObjectByClassKey.
QV_REGISTER_CLASS(CStatusJob)

namespace qv::test {
namespace {

// The switch is a function without an object, so what it is told is kept here; the fixture empties
// the list for each test.
std::vector<bool> g_idleSwitches;

class ProfileStatusTest : public ProfileTest {
 protected:
  // The switch is replaced before the start, so that the start already reaches Record. The start's
  // own notifications are then run and forgotten, and a test sees just what it causes itself.
  ProfileStatusTest() : previousSwitch_(SetIdleDetectionSwitch(Record)) {
    Start();
    RunDeferredCalls();
    recorder->events.clear();
    g_idleSwitches.clear();
  }
  ~ProfileStatusTest() override { SetIdleDetectionSwitch(previousSwitch_); }

  CStatusJob* AddStatusJob(int32_t status, bool defined) {
    // The ordinary job is made for its trees: the status job takes them over, and it is the status
    // job that enters the profile document.
    CTTPtr<CSlnDoAssocSync> made = runner->CreateNewAssociation();
    CTTPtr<CStatusJob> job(CreateObjectByClassKey(CStatusJob::ClassKey()));
    job->m_SuperTreesPtr = made->m_SuperTreesPtr;
    job->status = status;
    runner->GetProfileDoc()->AddTail(DaValue(CSPtr(job.Peek())));
    runner->ActivateAssociation(job.Peek());
    // A value of 1 marks the job as having an undefined tree, which keeps commands for all jobs
    // from it.
    job->m_StatusAttributes[CSlnDoAssocSync::kAttributeUndefinedTree] = defined ? 0 : 1;
    // The local pointer goes at the return; the caller's raw pointer stays good through the
    // document's list, which holds the job.
    return job.Peek();
  }
  static void Record(bool wanted) { g_idleSwitches.push_back(wanted); }

 private:
  IdleDetectionSwitch previousSwitch_;
};

TEST_F(ProfileStatusTest, AJobsAttributeSetsTheProfilesOnceAndIsPassedOnEachTime) {
  CSlnDoAssocSync* first = JobAt(0);
  CSlnDoAssocSync* second = AddJob("second");
  recorder->events.clear();
  first->SetStatusAttributeAndNotify(3, 1);
  EXPECT_EQ(runner->GetStatusAttribute(3), 1);
  second->SetStatusAttributeAndNotify(3, 1);
  // The profile's value was 1 already when the second job set its own, so there is one change of
  // the profile but two notices of the jobs.
  EXPECT_EQ(recorder->Of(M_OnStatusAttributeChanged).size(), 1u);
  const std::vector<DaValueList> passed = recorder->Of(M_OnAssocStatusAttributeChange);
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[1].LookupByKey(PR_SyncAssoc).GetPtr(), second);
  EXPECT_EQ(passed[1].LookupByKey(PR_Def).GetInt(), 3);
  first->SetStatusAttributeAndNotify(3, 0);
  // The second job still has the attribute set; the profile's value falls when the last job clears
  // its own.
  EXPECT_EQ(runner->GetStatusAttribute(3), 1);
  second->SetStatusAttributeAndNotify(3, 0);
  EXPECT_EQ(runner->GetStatusAttribute(3), 0);
  EXPECT_EQ(recorder->Of(M_OnStatusAttributeChanged).size(), 2u);
}

TEST_F(ProfileStatusTest, TheAggregateIsTheHighestGeneralLevelSet) {
  const struct {
    int32_t kind, value, aggregate;
  } steps[] = {{5, 1, 5}, {2, 1, 5}, {5, 0, 2}, {9, 1, 2}, {7, 1, 7}, {7, 0, 2}, {2, 0, 0}};
  // The steps build on each other. After 5 and 2 are set, clearing 5 falls back to 2; 9 is no
  // general level and leaves the 2; 7 is one and rises above it until it is cleared.
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "kind " << s.kind << " = " << s.value);
    runner->SetStatusAttribute(s.kind, s.value);
    EXPECT_EQ(runner->GetAggregatedGeneralStatus(), s.aggregate);
    EXPECT_EQ(InvokeGet(runner.Peek(), M_GetAggregatedGeneralStatus).GetInt(), s.aggregate);
  }
  EXPECT_FALSE(context.HasError());
  {
    // Takes the error expected here, which would otherwise land in the test's own context.
    ScopedErrorContext wrongKind;
    runner->SetStatusAttribute(13, 1);
    EXPECT_EQ(runner->GetStatusAttribute(13), 0);
    EXPECT_TRUE(wrongKind.HasError());
  }
}

TEST_F(ProfileStatusTest, AGroupTakesTheHighestStatusOfItsCountedMembers) {
  const struct {
    const char* what;
    std::vector<int32_t> members;  // -1: an ID of no job
    int32_t status;
  } cases[] = {
      {"3, 8 and 1", {3, 8, 1}, 3},
      {"only 8", {8}, 0},
      {"IDs of no job", {-1, -1}, 0},
      {"empty", {}, 0},
  };
  // Status 8 is not counted: with 3, 8 and 1 the group gets 3, and with 8 alone it stays at 0. IDs
  // that name no job are passed over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTPtr<CSyncGroupDoc> group = runner->CreateNewSyncGroupByName(c.what);
    recorder->events.clear();
    for (int32_t status : c.members)
      group->m_spAssociationIDs->AddTail(
          DaValue(status < 0 ? CID("no job") : AddStatusJob(status, true)->m_AssocID));
    runner->RecalculateGroupStatusAttribute(group.Peek());
    EXPECT_EQ(group->m_nGroupStatus, c.status);
    const std::vector<DaValueList> changes = recorder->Of(M_OnSyncGroupChanged);
    // A new group stands at 0, so a result of 0 is no change and sends no notice.
    ASSERT_EQ(changes.size(), c.status ? 1u : 0u);
    if (c.status) {
      EXPECT_EQ(changes[0].LookupByKey(PR_Status).GetInt(), c.status);
    }
  }
}

TEST_F(ProfileStatusTest, ACommandForAllJobsReachesOnlyTheJobsThatCanTakeItNow) {
  CStatusJob* ready = AddStatusJob(0, true);
  CStatusJob* undefined = AddStatusJob(0, false);
  InvokeDef(runner.Peek(), M_SetProfileUserCommand, DaValue(COMMAND_ANALYZE));
  EXPECT_EQ(ready->commands, std::vector<CID>{COMMAND_ANALYZE});
  EXPECT_TRUE(undefined->commands.empty());
  // Nothing runs: stopping all jobs stops none and says nothing.
  InvokeDef(runner.Peek(), M_SetProfileUserCommand, DaValue(COMMAND_STOP));
  // Still one command, the earlier analysis: the stop is not handed to a job that is not running.
  EXPECT_EQ(ready->commands.size(), 1u);
  EXPECT_FALSE(context.HasError());
  EXPECT_TRUE(errorBox.shown.empty());
  EXPECT_TRUE(recorder->Of(M_OnNewProfileUserMessage).empty());
}

TEST_F(ProfileStatusTest, ACommandThatIsNoKeyIsReported) {
  const struct {
    CID method, key;
    const char* text;
  } cases[] = {{M_SetProfileUserCommand, PR_Def, "PR_Def is not supplied"},
               {M_SetAssocUserCommand, PR_Command, "PR_Command is not supplied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScopedErrorContext calling;
    // The key is there but holds an integer instead of a command key, and is treated as if it were
    // missing.
    Invoke1(runner.Peek(), c.method, c.key, DaValue(1));
    EXPECT_TRUE(HasErrorText(calling.ErrorTexts(), c.text));
  }
}

TEST_F(ProfileStatusTest, IdleDetectionFollowsTheJobsThatSchedulesOnIdleTime) {
  // The switch is told within the call, without deferred calls being run, and each change tells it
  // once, from the jobs' settings at that time.
  InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
  EXPECT_EQ(g_idleSwitches, std::vector<bool>{false});
  JobAt(0)->m_Settings->using_idle_scheduler->SetIntValue(1);
  InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
  EXPECT_EQ(g_idleSwitches, (std::vector<bool>{false, true}));
}

TEST_F(ProfileStatusTest, MessagesFromSeverity7000OnAreShownAndTheOthersPassedToTheWindows) {
  const struct {
    int32_t severity;
    bool shown;
  } cases[] = {{6999, false}, {7000, true}, {9000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    errorBox.shown.clear();
    recorder->events.clear();
    CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
    message->m_Severity = c.severity;
    runner->AddUserMessage(CSPtr(message.Peek()), 0);
    // A message goes one way or the other: 6999 reaches the windows and no box, 7000 the box and
    // no window.
    EXPECT_EQ(errorBox.shown.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(recorder->Of(M_OnNewProfileUserMessage).size(), c.shown ? 0u : 1u);
  }
}

TEST_F(ProfileStatusTest, APathChangeThatFailsOrIsRefusedAnswersFalseAndLeavesTheCallerClean) {
  CSyncTreeDoc* tree = nullptr;
  ForEachTree(*JobAt(0), [&](CSyncTreeDoc& found) {
    tree = &found;
    return false;
  });
  ASSERT_NE(tree, nullptr);
  const auto change = [&](const std::string& path) {
    DaValueList in{PR_PathStr, DaValue(NewStringObject(path)), PR_SyncTree, DaValue(CSPtr(tree)),
                   M_SafeChangeTreePathAndUpdateProfile};
    DaValueList out;
    Invoke(runner.Peek(), in, out);
    return out.LookupByKey(PR_Def);
  };
  // A change that succeeds answers with no value, while a failed or refused one answers the
  // integer 0. The checks below look for an integer, as a null value would pass for success.
  EXPECT_FALSE(change(home / "folder").IsNotNull());
  EXPECT_TRUE(errorBox.shown.empty());
  // A text that names no location: the user sees why, the caller goes on.
  const DaValue failed = change("relative/folder");
  EXPECT_TRUE(failed.IsInteger() && failed.GetInt() == 0);
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_NE(errorBox.shown[0].text.find("relative/folder"), std::string::npos);
  EXPECT_FALSE(context.HasError());
  errorBox.shown.clear();

  SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
  SetSettingsState(kSettingsStateAdministered);
  const DaValue refused = change(home / "other");
  EXPECT_TRUE(refused.IsInteger() && refused.GetInt() == 0);
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
