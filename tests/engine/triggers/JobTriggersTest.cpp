// When a job asks for an automatic run: periods, folder changes and idle time
// on the scheduler's clock, which the tests move; and who is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "engine/documents/FolderWatching.h"
#include "engine/job/TriggerKeys.h"
#include "framework/core/FuncWEvents.h"
#include "framework/core/Invoke.h"
#include "framework/threads/MessageLoop.h"
#include "messages/UserMessage.h"
#include "platform/Guid.h"
#include "settings/options/BaseSettings.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The idle detector, as the job meets it: an object firing two events.
class CFakePowerManager : public CFuncWEvents {
  // Adds nothing of its own: the tests fire the idle events through the base class.
  QV_DECLARE_CLASS(CFakePowerManager, CFuncWEvents)
};

}  // namespace

QV_REGISTER_CLASS(CFakePowerManager)

namespace {

using qv::test::kMinuteUnits;
using qv::test::kSecondUnits;
using qv::test::TriggerFixture;

// The folder watcher: which owner watches which folder now.
class RecordingWatching final : public qv::IFolderWatching {
 public:
  // Takes the place of the present watcher and remembers it, and the destructor puts it back. Two
  // of these must therefore end in the reverse order of their making.
  RecordingWatching() : previous_(qv::SetFolderWatching(this)) {}
  ~RecordingWatching() override { qv::SetFolderWatching(previous_); }
  // Accepts any folder and ignores the owner, so the job believes that it is watching.
  bool Subscribe(CFunc*, const CID&, const std::string& folder) override {
    watched.insert(folder);
    return true;
  }
  void Unsubscribe(CFunc*, const CID&, const std::string& folder) override {
    watched.erase(folder);
  }
  // Keyed by the folder alone: a folder subscribed twice counts once, and a single Unsubscribe
  // removes it.
  std::set<std::string> watched;

 private:
  qv::IFolderWatching* previous_;
};

// Turns a trigger's option on or off with 1 or 0.
void Switch(const CTTPtr<CIntOptionNode>& option, int32_t value) {
  option.Peek()->SetIntValue(value);
}
// Sets the number of minutes that belongs to a trigger.
void Choose(const CTTPtr<CCVRTOptionNode>& list, int32_t minutes) {
  list.Peek()->SetIntValue(minutes);
}

// A new period counts from the moment it is chosen. After 20 of 60 minutes it becomes 30, so the
// run is due at minute 50, neither at 30 nor at 60.
TEST(JobTriggers, AChangedPeriodRestartsItsDelay) {
  TriggerFixture fixture;
  CAssociationSettings& settings = fixture.Settings();
  Choose(settings.every_time_period_scheduler_list, 60);
  Switch(settings.every_time_period_scheduler, 1);
  fixture.Pass(20 * kMinuteUnits);
  Choose(settings.every_time_period_scheduler_list, 30);
  // Stops one unit short of the delay, so that the single unit passed next shows the exact moment.
  fixture.Pass(30 * kMinuteUnits - 1);
  EXPECT_EQ(fixture.AutoRuns(), 0u);
  fixture.Pass(1);
  EXPECT_EQ(fixture.AutoRuns(), 1u);
  // The trigger repeats by itself, with the next run a full period after the last.
  fixture.Pass(30 * kMinuteUnits);
  EXPECT_EQ(fixture.AutoRuns(), 2u);
  Switch(settings.every_time_period_scheduler, 0);
  fixture.Pass(60 * kMinuteUnits);
  EXPECT_EQ(fixture.AutoRuns(), 2u);
}

TEST(JobTriggers, FolderChangesRequestOneRunADelayAfterTheLast) {
  for (const int32_t delay : {5, 0}) {
    SCOPED_TRACE(delay);
    ScopedErrorContext context;
    TriggerFixture fixture;
    CAssociationSettings& settings = fixture.Settings();
    Choose(settings.when_file_changed_scheduler_list, delay);
    Switch(settings.when_file_changed_scheduler, 1);
    // With no delay the changes come within one check.
    const uint64_t apart = delay != 0 ? kSecondUnits : 0;
    for (int i = 0; i < 10; ++i) {
      InvokeNoParams(fixture.job.Peek(), M_ScheduleFolderChangeEvent);
      if (apart != 0) fixture.Pass(apart);
    }
    if (delay != 0) {
      // The last change came a second ago.
      fixture.Pass(delay * kMinuteUnits - 2 * kSecondUnits);
      EXPECT_EQ(fixture.AutoRuns(), 0u);
      fixture.Pass(kSecondUnits);
    } else {
      EXPECT_EQ(fixture.AutoRuns(), 0u);
      fixture.Pass(0);  // the scheduler's next check
    }
    EXPECT_EQ(fixture.AutoRuns(), 1u);
    // An hour without changes brings no further run, so the ten changes made one request between
    // them.
    fixture.Pass(60 * kMinuteUnits);
    EXPECT_EQ(fixture.AutoRuns(), 1u);
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

TEST(JobTriggers, ChangesAreNotCountedWhileTheTriggerIsOff) {
  TriggerFixture fixture;
  // The event is raised by hand while the option is off, and nothing may be kept for later.
  InvokeNoParams(fixture.job.Peek(), M_ScheduleFolderChangeEvent);
  fixture.Pass(60 * kMinuteUnits);
  EXPECT_EQ(fixture.AutoRuns(), 0u);
}

TEST(JobTriggers, IdleTimeRequestsARunTheRestOfTheListValueLater) {
  // With a detector one minute of the list value has already passed when the event comes, so 5
  // leaves 4. Without one the full 5 are waited. Both 1 and 0 are due at once, so the rest doesn't
  // fall below zero.
  const struct {
    int32_t minutes;
    bool powerManager;
    uint64_t due;
  } cases[] = {
      {5, true, 4 * kMinuteUnits},
      {5, false, 5 * kMinuteUnits},
      {1, true, 0},
      {0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << (c.powerManager ? " detector" : ""));
    CTTPtr<CFakePowerManager> detector = MakeNewObject<CFakePowerManager>();
    // Set before the fixture makes its job, and to null in the case that has no detector.
    const qv::test::ScopedGlobalObject power(qv::service::kPowerManager,
                                             c.powerManager ? detector.Peek() : nullptr);
    ScopedErrorContext context;
    TriggerFixture fixture;
    CAssociationSettings& settings = fixture.Settings();
    Choose(settings.using_idle_scheduler_list, c.minutes);
    Switch(settings.using_idle_scheduler, 1);
    // Without a detector nobody fires the event, so it is called on the job under the same key.
    if (c.powerManager)
      detector->FireEventByKey(qv::service::kIdleBegin);
    else
      InvokeNoParams(fixture.job.Peek(), qv::service::kIdleBegin);
    // The time is unsigned, so taking 1 from a due time of 0 would wrap to a huge value.
    if (c.due > 0) {
      fixture.Pass(c.due - 1);
      EXPECT_EQ(fixture.AutoRuns(), 0u);
    }
    fixture.Pass(c.due > 0 ? 1 : 0);
    EXPECT_EQ(fixture.AutoRuns(), 1u);
    // The profile runner was asked, ten seconds on, whether idle time is still watched.
    fixture.Pass(10 * kSecondUnits);
    // The runner hears of it when there is a detector to update, and not otherwise.
    EXPECT_EQ(fixture.runner->powerUpdates, c.powerManager ? 1 : 0);
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

TEST(JobTriggers, InputBeforeTheIdleTimeIsOverTakesTheRequestBack) {
  CTTPtr<CFakePowerManager> detector = MakeNewObject<CFakePowerManager>();
  const qv::test::ScopedGlobalObject power(qv::service::kPowerManager, detector.Peek());
  TriggerFixture fixture;
  Switch(fixture.Settings().using_idle_scheduler, 1);
  detector->FireEventByKey(qv::service::kIdleBegin);
  // Three minutes are too short for the request to fall due, so it is still waiting when the input
  // comes.
  fixture.Pass(3 * kMinuteUnits);
  detector->FireEventByKey(qv::service::kIdleEnd);
  fixture.Pass(60 * kMinuteUnits);
  EXPECT_EQ(fixture.AutoRuns(), 0u);
  // Switched off, the job no longer listens.
  Switch(fixture.Settings().using_idle_scheduler, 0);
  // The detector still fires, so the missing run shows that the job stopped listening.
  detector->FireEventByKey(qv::service::kIdleBegin);
  fixture.Pass(60 * kMinuteUnits);
  EXPECT_EQ(fixture.AutoRuns(), 0u);
}

TEST(JobTriggers, AManualRunIsNeverInterruptedAnAutomaticOneWithErrorsIsRestarted) {
  // The commands are the ones expected first in the job's list, and an empty list means that the
  // trigger must give none.
  const struct {
    const char* name;
    bool running;
    int automatic;
    bool errors;
    std::vector<CID> commands;
  } cases[] = {
      // An idle job's last run is replaced: stopped, then started anew.
      {"idle", false, 0, false, {COMMAND_AUTO_SYNCHRONIZE, COMMAND_STOP}},
      {"manual run", true, 0, true, {}},
      {"automatic run", true, 1, false, {}},
      {"automatic run with errors", true, 1, true, {COMMAND_STOP}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerFixture fixture;
    CTriggerJob& job = *fixture.job.Peek();
    // A session ID makes the job count as running, and the value below tells whether that run is
    // an automatic one.
    if (c.running) job.m_CurSessionID = CID(qv::NewGuid());
    job.m_DaDoingAutoSync = DaValue(c.automatic);
    if (c.errors) {
      CTTPtr<CUserMessage> error = MakeNewObject<CUserMessage>();
      error->m_Severity = 7000;
      job.AddUserMessage(CSPtr(error.Peek()), 0);
    }
    // Clears what the setup may have caused, so the list begins with the trigger's own commands.
    job.commands.clear();
    ScopedErrorContext context;
    job.StartAutoSynchronize();
    // A run that starts finds no folders behind the fixture's job and stops
    // itself; what the trigger gave comes first.
    const size_t given = std::min(job.commands.size(), c.commands.size());
    EXPECT_EQ(std::vector<CID>(job.commands.begin(), job.commands.begin() + given), c.commands);
    // An empty expectation would match the cut list whatever the job did, so it needs this check
    // of the whole list.
    if (c.commands.empty()) {
      EXPECT_TRUE(job.commands.empty());
    }
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

TEST(JobTriggers, AOneWayJobWatchesItsSourceSideOnly) {
  // The order of these declarations matters, as they end in reverse: the folders and the watcher
  // must still be there when the fixture and its job go.
  qv::test::ScratchFolder left, right;
  RecordingWatching watching;
  TriggerFixture fixture;
  CTriggerJob& job = *fixture.job.Peek();
  CSyncSuperTreeDoc* source = fixture.SuperTree(0);
  CSyncSuperTreeDoc* target = fixture.SuperTree(1);
  // Two different folders, because the set of watched folders would count a shared one once.
  ASSERT_TRUE(dynamic_cast<CSyncTreeDoc*>(source->GetHead().GetPtr())->ChangePath(left.Path()));
  ASSERT_TRUE(dynamic_cast<CSyncTreeDoc*>(target->GetHead().GetPtr())->ChangePath(right.Path()));
  Switch(fixture.Settings().when_file_changed_scheduler, 1);
  // Gives the scheduler time to set up the watching, which isn't done within the option change.
  fixture.Pass(10 * kSecondUnits);
  EXPECT_EQ(watching.watched.size(), 2u);

  ScopedErrorContext context;
  const CID sourceObject(CThreadGlobals::Instance().FuncToID(source));
  Invoke1(&job, M_SetSyncDirection, PR_Def, DaValue(sourceObject));
  EXPECT_EQ(fixture.Settings().winner_tree_id->IDValue(), source->m_cidTreeID);
  fixture.Pass(10 * kSecondUnits);
  ASSERT_EQ(watching.watched.size(), 1u);
  // Looks for the path inside the watched name, which may be longer than the path itself.
  EXPECT_NE(watching.watched.begin()->find(left.Path()), std::string::npos);

  // No folder is watched while a run goes on.
  job.m_CurSessionID = CID(qv::NewGuid());
  // Takes effect within the call, as the set is checked with no time passed on the scheduler.
  job.ScheduleFolderChangeNotification(false);
  EXPECT_TRUE(watching.watched.empty());
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

}  // namespace
