// Operations and their questions: the buttons a question offers, what each
// answer does, where stop and skip-all go, and the account upgrade page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/SessionOperations.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/values/Encoding.h"
#include "messages/MessageKeys.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/ServerLegs.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::test::StringValue;

// The fixture sets this key as the operation's finished notice. COperationsParent registers no
// method for it, so the notice arrives in its MethodNotFound override and is recorded there.
constexpr CID M_OnWorkHorseFinished("M_OnWorkHorseFinished");

// An operation whose work only counts its starts; the test ends it.
class CCountingOperation : public CSlnSystemOperation {
 public:
  // Returning without ending the work leaves the operation at state 4095, though 4096 is its
  // target. That open state is what lets a test ask a question and answer it.
  void StartDoingImpl() override { ++starts; }
  int starts = 0;
};

// An operation on a storage that is no session operation.
class CCountingStorageOperation : public CSlnPhysicalLevelOperation {
 public:
  void StartDoingImpl() override { ++starts; }
  int starts = 0;
};

// A session operation (its class key stays "C_CSlnCreateSession").
class CCountingSession : public CSlnCreateSession {
 public:
  // The base start is not called, so no session is set up; the class lends the tests its type and
  // its root path definition.
  void StartDoingImpl() override { ++starts; }
  int starts = 0;
};

// The parent of the operations: it hears their finished notices and state changes.
class COperationsParent : public CSlnWChildMap {
  QV_DECLARE_CLASS(COperationsParent, CSlnWChildMap)
 public:
  // Catches the finished notice by way of the fallback for unregistered methods and notes who sent
  // it. The method key is not looked at, so another unregistered method invoked on this parent
  // would be counted as a notice too.
  void MethodNotFound(DaValueList& in, DaValueList&) override {
    finished.push_back(in.LookupByKey(PR_Sender).GetPtr());
  }
  // Keeps the state that was left, not the one entered: an operation that goes from 4095 to 4096
  // adds 4095.
  void OnChildPostStateChange(const CSPtr&, int32_t previous) override {
    previousStates.push_back(previous);
  }
  // Plain pointers that hold no reference; they serve for comparing identity and must not be
  // followed once the operation may be gone.
  std::vector<CFunc*> finished;
  std::vector<int32_t> previousStates;
};

// A job that records the presses passed on to it.
class CRecordingJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CRecordingJob, CSlnDoAssocSync)
 public:
  // Notes the command and does not pass the press on to the base class, so a stop or skip-all has
  // no further effect here and the operation below stays as it was.
  void MButtonPressed(DaValueList& in, DaValueList&) {
    pressed.push_back(
        static_cast<CUserMessageButton*>(in.LookupByKey(PR_Button).GetPtr())->m_CommandID);
  }
  std::vector<CID> pressed;
};

}  // namespace

QV_REGISTER_CLASS(COperationsParent)
QV_REGISTER_CLASS(CRecordingJob)
QV_REGISTER_METHOD(CRecordingJob, ButtonPressed)

namespace {

// The counting classes have no class declaration of their own, so they are made with new instead
// of MakeNewObject. PostConstruct then has to be called by hand, before the operation is used.
template <typename Operation>
CTTPtr<Operation> NewOperation() {
  CTTPtr<Operation> operation(new Operation());
  operation.Peek()->PostConstruct();
  return operation;
}

// An operation running under a parent, with an error to ask about.
template <typename Operation = CCountingOperation>
struct RunningOperation {
  // The order matters: the notice and the parent are in place before the target state starts the
  // work, so nothing the operation reports is lost. The error comes last, as if the started work
  // had just failed, because a question cannot be asked without one.
  explicit RunningOperation(std::initializer_list<DaValue> error = {EATTR_SEVERITY, 7000}) {
    parent = MakeNewObject<COperationsParent>();
    operation = NewOperation<Operation>();
    operation->m_DaMethodOnFinishedNotify = M_OnWorkHorseFinished;
    parent->ActivateChildSolution(CID("operation"), operation);
    // Asking for 4096 calls StartDoingImpl once. As that does not finish the work, the operation
    // waits at 4095 with starts at 1.
    operation->SetTargetState(4096);
    operation->m_StdErrorPtr = CTTPtr<CStdError>(qv::test::MakeError(error));
    // Forgets the changes made by activating and starting, so that the tests see just the changes
    // an answer causes.
    parent->previousStates.clear();
  }
  Operation* operator->() { return operation.Peek(); }

  // Presses the question's button of that command, as the page does.
  void Press(const CID& command) {
    const CTTPtr<CUserMessageButton> button =
        operation->QuestionMessage().Peek()->GetButtons()->FindButtonByType(command);
    // The assertion returns from Press alone, not from the test that called it. The test goes on
    // and its next expectations will probably fail as well.
    ASSERT_NE(button.Peek(), nullptr) << command.ToString();
    InvokeGet(button.Peek(), M_ButtonPressed);
  }

  CTTPtr<COperationsParent> parent;
  // This second reference keeps the operation readable after the parent has let go of it, as the
  // deactivation test needs.
  CTTPtr<Operation> operation;
};

// Lists the buttons in the order the question holds them. A button without a command is told by
// its internal method, so the details link appears as "details(OnErrorDetailsFunc)" and not as an
// empty key.
std::vector<std::string> Commands(CUserMessage* message) {
  std::vector<std::string> commands;
  for (const DaValue& item : ItemsOf(message->GetButtons().Peek())) {
    const auto* button = static_cast<CUserMessageButton*>(item.GetPtr());
    commands.push_back(button->m_CommandID.IsNull()
                           ? "details(" + TextOf(button->m_DaInternalMethod) + ")"
                           : button->m_CommandID.ToString());
  }
  return commands;
}

// The mask is a sum of bits. The cases here and below show 1 for stop, 2 for ignore, 4 for skip
// together with skip-all, 8 for retry and 16 for the upgrade; 12 is 4 + 8 and 28 adds 16. A group
// error adds the details link and the error handling button whatever the mask, even 0. The order
// is fixed, with skip-all at the end.
TEST(Questions, TheButtonsOfAMask) {
  const struct {
    int32_t mask;
    bool group;
    std::vector<std::string> commands;
  } cases[] = {
      {0, false, {}},
      {0, true, {"details(OnErrorDetailsFunc)", "COMMAND_SET_ERROR_HANDLING"}},
      {12, false, {"COMMAND_SKIP", "COMMAND_RETRY", "COMMAND_SKIP_ALL"}},
      {12,
       true,
       {"COMMAND_SKIP", "COMMAND_RETRY", "details(OnErrorDetailsFunc)",
        "COMMAND_SET_ERROR_HANDLING", "COMMAND_SKIP_ALL"}},
      {28, false, {"COMMAND_SKIP", "COMMAND_RETRY", "COMMAND_UPDATE_TOLBRANE", "COMMAND_SKIP_ALL"}},
      {28,
       true,
       {"COMMAND_SKIP", "COMMAND_RETRY", "COMMAND_UPDATE_TOLBRANE", "details(OnErrorDetailsFunc)",
        "COMMAND_SET_ERROR_HANDLING", "COMMAND_SKIP_ALL"}},
      {3, false, {"COMMAND_STOP", "COMMAND_IGNORE"}},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    RunningOperation<> running(
        c.group ? std::initializer_list<DaValue>{EATTR_SEVERITY, 7000,
                                                 EATTR_SYNC_ITEM_GROUP_ERROR_ID, 13}
                : std::initializer_list<DaValue>{EATTR_SEVERITY, 7000});
    running->QuestionMessageBox(c.mask);
    CUserMessage* question = running->QuestionMessage().Peek();
    ASSERT_NE(question, nullptr);
    std::vector<std::string> expected;
    // The table names commands as plain text while Commands() gives what CID prints, so the names
    // go through CID first. The details entries already have the form Commands() builds.
    for (const std::string& command : c.commands)
      expected.push_back(command.starts_with("details") ? command : CID(command).ToString());
    EXPECT_EQ(Commands(question), expected) << c.mask << c.group;
    for (const DaValue& item : ItemsOf(question->GetButtons().Peek())) {
      const auto* button = static_cast<CUserMessageButton*>(item.GetPtr());
      const bool link = button->m_CommandID.IsNull();
      // A command button points back to the operation, which is how a press finds it. The details
      // link has no owner, since it carries an internal method instead of a command.
      EXPECT_EQ(button->m_OwnerWPtr.Get(), link ? nullptr : running.operation.Peek());
      const CID command = button->m_CommandID;
      // Kind 3 is the details link and 1 the three commands that reach beyond a plain answer to
      // this error; stop, ignore, skip and retry have kind 0.
      const int32_t kind = link ? 3
                           : command == COMMAND_UPDATE_TOLBRANE || command == COMMAND_SKIP_ALL ||
                                   command == COMMAND_SET_ERROR_HANDLING
                               ? 1
                               : 0;
      EXPECT_EQ(button->m_nKind, kind) << command.ToString();
      EXPECT_EQ(button->m_CaptionID, link ? CID("view_error_details") : NullCID);
    }
    EXPECT_FALSE(context.HasError());
  }
}

// The item's planned actions, which hold the operations that do its work.
CSlnBase* ActionsOf(CSlnDoItemSync* item) {
  // Made on first use and kept after that, so a second call for the same item returns the same
  // actions. The child's key equals the member's name, and the return below relies on the
  // activation having filled that member.
  if (!item->m_spSlnItemActions)
    item->ActivateChildSolution(CID("m_spSlnItemActions"), MakeNewObject<CSlnItemActions>());
  return item->m_spSlnItemActions.Peek();
}

// Builds the whole chain of job, root, children, item, actions and operation, because the question
// has to find both its item and its job from an operation at the bottom.
TEST(Questions, AQuestionTakesTheErrorOfTheWorkAndGoesToTheJob) {
  const qv::test::ScopedTraceMessages trace;
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  CTTPtr<CSlnDoItemSync> root = MakeNewObject<CSlnDoItemSync>();
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  job->ActivateChildSolution(CID("root"), root);
  root->ActivateChildSolution(CID("m_SlnDoChildrenSyncPtr"),
                              MakeNewObject<CSlnDoTrivialChildrenSync>());
  root->m_SlnDoChildrenSyncPtr->ActivateChildSolution(CID("item"), item);
  // The item is linked to the job by hand. The root gets no such line, and its question still
  // lands in the job's list further down.
  item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  item->m_DaRecentModificationUSIS = CID("USIS_SyncItemNew");
  CTTPtr<CCountingOperation> operation = NewOperation<CCountingOperation>();
  ActionsOf(item.Peek())->ActivateChildSolution(CID("operation"), operation);

  // The work failed: its error is the one the current context holds.
  AddHResultErrorWithSeverity(5);
  ASSERT_TRUE(HasPendingError());
  // Shares the very error object of the context and makes no copy; the check on the question's
  // error below compares pointers.
  operation->m_StdErrorPtr = CStdCtx::Current()->Error();
  operation->QuestionMessageBox(12);
  // Asking takes the error off the current context. If it stayed pending, the failure would be
  // reported a second time besides the question.
  EXPECT_FALSE(HasPendingError());

  CUserMessage* question = operation->QuestionMessage().Peek();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->m_StdErrorPtr.Peek(), operation->m_StdErrorPtr.Peek());
  EXPECT_EQ(question->m_Severity, 7000);
  // The question is tied to the sync item, not to the operation that asked or to the actions in
  // between.
  EXPECT_EQ(question->GetMember(m_SolutionWPtr).GetPtr(), item.Peek());
  EXPECT_EQ(question->GetMember(ATTR_USIS).GetKey(), CID("USIS_SyncItemNew"));
  const std::vector<DaValue> shown = ItemsOf(job->m_UserMessagesPtr.Peek());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].GetPtr(), question);
  EXPECT_EQ(question->GetMember(m_SlnDoAssocSyncWPtr).GetPtr(), job.Peek());
  // Counted before the root asks its question, so the one trace message belongs to the first
  // question.
  EXPECT_EQ(trace->GetCount(), 1);

  // A question of the root item is not tied to an item.
  CTTPtr<CCountingOperation> rootOperation = NewOperation<CCountingOperation>();
  ActionsOf(root.Peek())->ActivateChildSolution(CID("operation"), rootOperation);
  rootOperation->m_StdErrorPtr = CTTPtr<CStdError>(qv::test::MakeError({EATTR_SEVERITY, 6000}));
  rootOperation->QuestionMessageBox(8);
  EXPECT_FALSE(rootOperation->QuestionMessage().Peek()->GetMember(m_SolutionWPtr).IsNotNull());
  EXPECT_EQ(ItemsOf(job->m_UserMessagesPtr.Peek()).size(), 2u);
  EXPECT_FALSE(context.HasError());
}

// The message takes over the error mark of the item's own message. Two values are set on it, the
// item and the mark, yet observers hear a single change.
TEST(Questions, LinkingAMessageToItsItemTellsItsObservers) {
  ScopedErrorContext context;
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  CTTPtr<CUserMessage> own = MakeNewObject<CUserMessage>();
  own->LSet(ATTR_ERROR, 1);
  item->m_SyncItemMessagePtr.Assign(own.Peek());
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  int changes = 0;
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList& in, DaValueList&) {
    // The method key is the last value of the incoming list, so calls of the probe for other
    // methods are not counted.
    if (in.Last().IsKeyEqual(M_OnChange)) ++changes;
  });
  AddEventHandler(message.Peek(), M_OnChange, observer.Peek());
  item->LinkMessageToItem(message.Peek());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(message->GetMember(m_SolutionWPtr).GetPtr(), item.Peek());
  // A strong pointer here would let a message keep its item alive.
  EXPECT_TRUE(message->GetMember(m_SolutionWPtr).IsWeak());
  EXPECT_EQ(message->GetMember(ATTR_ERROR).GetInt(), 1);
  // The item was given no recent modification, so the message gets no such attribute at all, not
  // an empty one.
  EXPECT_FALSE(message->GetMember(ATTR_USIS).IsNotNull());
  EXPECT_FALSE(context.HasError());
}

// Retry goes from 4095 to 4095 with a second start, so the parent must hear neither a finished
// notice nor a state change. The old question is dropped, which leaves room for a new one if the
// work fails again.
TEST(Questions, RetryStartsTheWorkAgainWithoutANotice) {
  ScopedErrorContext context;
  RunningOperation<> running;
  EXPECT_EQ(running->starts, 1);
  EXPECT_EQ(running->CurrentState(), 4095);
  running->QuestionMessageBox(12);
  running.Press(COMMAND_RETRY);
  EXPECT_EQ(running->starts, 2);
  EXPECT_EQ(running->CurrentState(), 4095);
  EXPECT_TRUE(running.parent->finished.empty());
  EXPECT_TRUE(running.parent->previousStates.empty());
  EXPECT_EQ(running->QuestionMessage().Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(Questions, IgnoreAndSkipEndTheWorkWithOneNotice) {
  for (const CID& answer : {COMMAND_IGNORE, COMMAND_SKIP}) {
    ScopedErrorContext context;
    RunningOperation<> running;
    // Mask 2 offers ignore and 4 offers skip; Press would find no button under the other mask.
    running->QuestionMessageBox(answer == COMMAND_IGNORE ? 2 : 4);
    running.Press(answer);
    EXPECT_EQ(running->CurrentState(), 4096);
    EXPECT_EQ(running->starts, 1);
    EXPECT_EQ(running.parent->finished, std::vector<CFunc*>{running.operation.Peek()});
    EXPECT_EQ(running.parent->previousStates, std::vector<int32_t>{4095});
    // The error stays for the parent to read.
    EXPECT_NE(running->m_StdErrorPtr.Peek(), nullptr);
    EXPECT_FALSE(context.HasError());
  }
}

// Mask 5 is 1 + 4 and so offers stop and skip-all together. With a job above, the press is handed
// on and the operation itself stays at 4095; without one it ends as if skipped.
TEST(Questions, StopAndSkipAllGoToTheJobOrElseSkip) {
  const qv::test::ScopedTraceMessages trace;
  for (const CID& command : {COMMAND_STOP, COMMAND_SKIP_ALL}) {
    ScopedErrorContext context;
    CTTPtr<CRecordingJob> job = MakeNewObject<CRecordingJob>();
    CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
    job->ActivateChildSolution(CID("root"), item);
    item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
    RunningOperation<> running;
    // Sets the parent link directly, without activating a child, which is enough to make the way
    // up from the operation run through its parent and the item to the job.
    running.parent->m_ParentSolutionPtr.Assign(item.Peek());
    running->QuestionMessageBox(5);
    running.Press(command);
    EXPECT_EQ(job->pressed, std::vector<CID>{command});
    EXPECT_EQ(running->CurrentState(), 4095);
    EXPECT_EQ(running->QuestionMessage().Peek(), nullptr);

    // With no job above, nobody else would end the operation: it is skipped.
    RunningOperation<> alone;
    alone->QuestionMessageBox(5);
    alone.Press(command);
    EXPECT_EQ(alone->CurrentState(), 4096);
    EXPECT_EQ(alone.parent->finished.size(), 1u);
    EXPECT_FALSE(context.HasError());
  }
}

// The three misuses share one operation but have a context each, so their errors do not mix. The
// last takes the error away and therefore has to come after the presses. None of them may move the
// operation from 4095.
TEST(Questions, AnswersNeedAButtonAndAQuestionAnError) {
  RunningOperation<> running;
  {
    ScopedErrorContext context;
    InvokeGet(running.operation.Peek(), M_ButtonPressed);
    EXPECT_EQ(context.ErrorTexts(),
              std::vector<std::string>{"PR_Button parameter is not supplied"});
  }
  {
    ScopedErrorContext context;
    // A text in place of the button must be reported, not cast to a button and read.
    Invoke1(running.operation.Peek(), M_ButtonPressed, PR_Button, StringValue("COMMAND_SKIP"));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnAccomplishBase::MButtonPressed"));
  }
  {
    ScopedErrorContext context;
    running->m_StdErrorPtr = CTTPtr<CStdError>();
    running->QuestionMessageBox(12);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "Logic:CSlnAccomplishBase::QuestionMessageBox"));
  }
  EXPECT_EQ(running->CurrentState(), 4095);
}

// Removing the child while its question is open takes the operation to state 0 and clears what the
// question needed, so a late answer has nothing left to act on.
TEST(Questions, DeactivationDropsTheQuestionAndTheError) {
  ScopedErrorContext context;
  RunningOperation<> running;
  running->QuestionMessageBox(12);
  running.parent->RemoveChildSolution(CID("operation"));
  EXPECT_EQ(running->CurrentState(), 0);
  EXPECT_EQ(running->QuestionMessage().Peek(), nullptr);
  EXPECT_EQ(running->m_StdErrorPtr.Peek(), nullptr);
  // It left 4095: the parent heard it once.
  EXPECT_EQ(running.parent->finished.size(), 1u);
  EXPECT_FALSE(context.HasError());
}

qv::ComPtr<qv::ISyncPhysicalSystem> NewFakeStorage() {
  return qv::ComPtr<qv::ISyncPhysicalSystem>(qv::NewComObject<qv::test::CFakeBackend>());
}

// A session on the online backup service's storage, opened for an account.
struct UpgradeCase {
  // Prepares what the upgrade page asks for: a web site, a storage and a combined path with an
  // account leg. Mask 28 includes 16 for the upgrade button and 4 for the skip pressed afterwards.
  UpgradeCase() : site("QUELVAR_SITE", "https://service.example.test") {
    running->SetPhysicalSystem(NewFakeStorage());
    CTTPtr<CCombinedPath> location = MakeNewObject<CCombinedPath>();
    CTTPtr<CTolbraneLeg> account = MakeNewObject<CTolbraneLeg>();
    // A name with a blank, an ampersand, a hash, a slash and a letter beyond ASCII, so that an
    // unescaped character would show in the address.
    account->LoginName = NewStringObject("Jo & Ann #1/ü");
    location->AddPathLeg(account.Peek());
    running->m_spRootPathDefinition = location;
    running->QuestionMessageBox(28);
  }
  // Declared before the operation, so the variable is set before the operation is made and put
  // back after it is gone.
  qv::test::ScopedEnvironment site;
  RunningOperation<CCountingSession> running;
};

// Opening the page is no answer to the question: it stays open at 4095, and a skip pressed later
// still ends the operation at 4096.
TEST(Questions, TheUpgradePageGetsTheAccountWithTheQuestionOpen) {
  UpgradeCase upgrade;
  {
    qv::test::FakeOpener opener;
    ScopedErrorContext context;
    upgrade.running.Press(COMMAND_UPDATE_TOLBRANE);
    EXPECT_FALSE(context.HasError());
    // The ampersand becomes %26 and the hash %23, as otherwise they would cut the account name
    // short. The last letter becomes its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(opener.Received(), "1|https://service.example.test/upgrade.aspx?a=" +
                                     UrlEncode(CThreadGlobals::Instance().GetSiteName()) +
                                     "&u=Jo%20%26%20Ann%20%231%2F%C3%BC");
  }
  EXPECT_NE(upgrade.running->QuestionMessage().Peek(), nullptr);
  EXPECT_EQ(upgrade.running->CurrentState(), 4095);
  upgrade.running.Press(COMMAND_SKIP);
  EXPECT_EQ(upgrade.running->CurrentState(), 4096);
}

// Every entry spoils one condition of a working case: no storage, no location, a path without
// legs, an account leg that is not inside a combined path, and a site address that is not a web
// address.
TEST(Questions, TheUpgradePageNeedsAStorageAnAccountAndAWebSite) {
  const std::function<void(UpgradeCase&)> breaks[] = {
      [](UpgradeCase& c) { c.running->SetPhysicalSystem(nullptr); },
      [](UpgradeCase& c) { c.running->m_spRootPathDefinition.Release(); },
      [](UpgradeCase& c) { c.running->m_spRootPathDefinition = MakeNewObject<CCombinedPath>(); },
      [](UpgradeCase& c) { c.running->m_spRootPathDefinition = MakeNewObject<CTolbraneLeg>(); },
      [](UpgradeCase& c) { c.site.Set("file:///etc"); },
  };
  for (const auto& breakIt : breaks) {
    UpgradeCase upgrade;
    // Spoiled after the question was asked and before the context opens, so the context collects
    // the errors of the press alone.
    breakIt(upgrade);
    ScopedErrorContext context;
    upgrade.running.Press(COMMAND_UPDATE_TOLBRANE);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnAccomplishBase::OpenAccountUpgradePage"));
  }
  // Only the session operation knows its location so far.
  RunningOperation<CCountingStorageOperation> other;
  other->SetPhysicalSystem(NewFakeStorage());
  // Mask 16 offers the upgrade button here too, so the failure shows at the press and not when the
  // question is asked.
  other->QuestionMessageBox(16);
  ScopedErrorContext context;
  other.Press(COMMAND_UPDATE_TOLBRANE);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnAccomplishBase::OpenAccountUpgradePage"));
}

}  // namespace
