// A job in a profile for the trigger tests: below a solution root with
// application settings, a scheduler on a clock the test moves, and a job
// that records the commands it gets and what its run would do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/Scheduler.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/TraceTestSupport.h"

class CTriggerJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CTriggerJob, CSlnDoAssocSync)
 public:
  CommandOutcome TakeUserCommand(const CID& command, const DaValue& argument) override {
    commands.push_back(command);
    return CSlnDoAssocSync::TakeUserCommand(command, argument);
  }
  void OnSyncItemSettingsChanged() override { ++reevaluations; }
  void InitializeVersioningPolicy(int32_t kind) override { policies.push_back(kind); }

  std::vector<CID> commands;
  int reevaluations = 0;
  std::vector<int32_t> policies;
};

// The profile runner, which starts or stops idle detection when a job asks.
class CRecordingRunner : public CSlnDoProfileSync {
  QV_DECLARE_CLASS(CRecordingRunner, CSlnDoProfileSync)
 public:
  void MUpdatePowerManagerEvent(DaValueList&, DaValueList&) { ++powerUpdates; }
  int powerUpdates = 0;
};

namespace qv::test {

inline constexpr uint64_t kSecondUnits = 10'000'000;
inline constexpr uint64_t kMinuteUnits = 60 * kSecondUnits;

// The scheduler's clock, moved by the tests. It never runs behind the
// system's, so the timer the message loop waits on is never due early.
inline uint64_t& FakeClockNow() {
  static uint64_t now = 0;
  return now;
}
inline uint64_t FakeClock() { return FakeClockNow(); }

struct TriggerFixture {
  TriggerFixture()
      : root(CSlnRoot::ClassKey(), MakeNewObject<CSlnRoot>().Peek()),
        background(CBackgroundOperation::ClassKey(), MakeNewObject<CBackgroundOperation>().Peek()),
        scheduler(CScheduler::ClassKey(), MakeNewObject<CScheduler>().Peek()),
        appSettings(MakeNewObject<CAppSettings>()),
        application(appSettings.Peek()) {
    FakeClockNow() = std::max(FakeClockNow(), CScheduler::SystemFileTime());
    Scheduler()->SetClock(FakeClock);
    runner = MakeNewObject<CRecordingRunner>();
    profile = MakeNewObject<CSyncProfileDoc>();
    runner->SetProfileDoc(profile.Peek());
    job = MakeNewObject<CTriggerJob>();
    CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
    for (int i = 0; i < 2; ++i) {
      CTTPtr<CSyncSuperTreeDoc> superTree = MakeNewObject<CSyncSuperTreeDoc>();
      superTree->AddTail(DaValue(MakeNewObject<CSyncTreeDoc>()));
      folders->AddTail(DaValue(superTree));
    }
    job->m_SuperTreesPtr = folders;
    profile->AddTail(DaValue(job));
    runner->ActivateChildSolution(DaValue(job->m_AssocID), CSPtr(job.Peek()));
    // The folders have no locations: the tests treat them as defined.
    job->SetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree, 0);
  }
  ~TriggerFixture() { runner->RemoveAllChildSolutions(); }

  static CScheduler* Scheduler() { return FindGlobalObject<CScheduler>(); }
  CAssociationSettings& Settings() { return *job->m_Settings.Peek(); }
  CSyncSuperTreeDoc* SuperTree(int index) {
    auto* folders = dynamic_cast<CUnivOrderedMap*>(job->m_SuperTreesPtr.Get());
    Position position = folders->GetFirstPosition();
    DaValue value;
    for (int i = 0; i <= index; ++i) value = folders->GetNextValue(position);
    return dynamic_cast<CSyncSuperTreeDoc*>(value.GetPtr());
  }
  // Moves the clock on and lets the scheduler call what fell due.
  void Pass(uint64_t units) {
    FakeClockNow() += units;
    DaValueList in, out;
    Scheduler()->MOnWin32ObjectSignaled(in, out);
  }
  size_t AutoRuns() {
    size_t runs = 0;
    for (const CID& command : job->commands) runs += command == COMMAND_AUTO_SYNCHRONIZE;
    return runs;
  }

  ScopedTraceMessages trace;
  ScopedGlobalObject root;
  ScopedGlobalObject background;
  ScopedGlobalObject scheduler;
  CTTPtr<CAppSettings> appSettings;
  ScopedAppSettings application;
  CTTPtr<CRecordingRunner> runner;
  CTTPtr<CSyncProfileDoc> profile;
  CTTPtr<CTriggerJob> job;
};

}  // namespace qv::test
