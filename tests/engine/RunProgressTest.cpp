// What a user sees of a run on an injected clock: items, the rate of the last
// five seconds and the time left; and the items an action counts as it runs.
#include <gtest/gtest.h>

#include "engine/solution/RunProgress.h"
#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using qv::job::RunProgress;

constexpr uint64_t kSecond = 10'000'000;
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

TEST(RunProgress, TheRateCoversTheLastFiveSecondsAndGivesTheTimeLeft) {
  g_now = 100 * kSecond;
  RunProgress progress(FakeClock);
  progress.Start();
  EXPECT_EQ(progress.BytesPerSecond(), 0u);
  EXPECT_EQ(progress.SecondsLeft(1000), RunProgress::kUnknown);

  const struct {
    uint64_t at;  // seconds since the start
    uint64_t done;
    uint64_t rate;
    int64_t left;  // of 10000 bytes
  } steps[] = {
      {2, 200, 100, 98},    // younger than the window: since the start
      {5, 500, 100, 95},    // exactly five seconds
      {6, 1100, 220, 41},   // nothing was done five seconds ago: 1100 / 5
      {10, 1100, 120, 75},  // (1100 - 500) / 5; the time left rounds up
      {12, 2100, 200, 40},  // (2100 - 1100) / 5
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    g_now = (100 + step.at) * kSecond;
    progress.OnDoneBytes(step.done);
    EXPECT_EQ(progress.BytesPerSecond(), step.rate);
    EXPECT_EQ(progress.SecondsLeft(10000), step.left);
  }
  g_now += 5 * kSecond;
  EXPECT_EQ(progress.BytesPerSecond(), 0u) << "a run that stalls shows no rate";
}

TEST(RunProgress, NoTimeIsLeftToTellBeforeASecondAndAHundredthOfTheWork) {
  g_now = 100 * kSecond;
  RunProgress progress(FakeClock);
  progress.Start();
  // Half of a tiny copy at once: a rate, but no time left to tell yet.
  g_now += kSecond / 2;
  progress.OnDoneBytes(11);
  EXPECT_GT(progress.BytesPerSecond(), 0u);
  EXPECT_EQ(progress.SecondsLeft(22), RunProgress::kUnknown);
  // A slow start: a second gone, but not a hundredth of the work.
  g_now += kSecond;
  progress.OnDoneBytes(99);
  EXPECT_EQ(progress.SecondsLeft(10000), RunProgress::kUnknown);
  progress.OnDoneBytes(100);
  EXPECT_EQ(progress.SecondsLeft(10000), 150) << "100 bytes in 1.5 s: 66 a second";
}

TEST(RunProgress, TheCopiesStartTheRateButKeepTheItemsAndCountFromTheBytesDoneBefore) {
  g_now = 100 * kSecond;
  RunProgress progress(FakeClock);
  progress.Start();
  progress.AddPlannedItem();
  progress.AddPlannedItem();
  progress.AddDoneItem();
  progress.OnDoneBytes(5000);  // the analysis
  g_now += 10 * kSecond;
  progress.StartRate(5000);
  EXPECT_EQ(progress.ItemsPlanned(), 2u);
  EXPECT_EQ(progress.ItemsDone(), 1u);
  EXPECT_EQ(progress.BytesPerSecond(), 0u) << "the analysis is no copy";
  g_now += 2 * kSecond;
  progress.OnDoneBytes(5050);
  EXPECT_EQ(progress.BytesPerSecond(), 25u);
  EXPECT_EQ(progress.SecondsLeft(15000), RunProgress::kUnknown) << "50 of the 10000 to copy";
  progress.OnDoneBytes(5100);
  EXPECT_EQ(progress.BytesPerSecond(), 50u);
  EXPECT_EQ(progress.SecondsLeft(15000), 198);
}

TEST(RunProgress, AnActionIsPlannedWhenItStartsAndDoneWhenItEndsOnce) {
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  {
    qv::test::OperationUnderJob<> action, helper;
    action->m_bLogActionDone = 1;
    action->progressSize = 100;
    action->m_bRunInline = 1;
    action->runs = {{static_cast<qv::HRESULT>(0x80070005), "denied", "x"}, {}};
    helper->m_wpThreadContext = action->m_wpThreadContext;
    helper.host->m_wpJob.Assign(action.job.Peek());
    helper->m_bRunInline = 1;
    helper->m_bLogActionDone = 1;
    RunProgress& progress = action.job->m_RunProgress;
    action.Start();
    EXPECT_EQ(progress.ItemsPlanned(), 1u);
    EXPECT_EQ(progress.ItemsDone(), 0u) << "the failure waits for an answer";
    action->OnUserAnswer(8);  // retry
    EXPECT_EQ(action->CurrentState(), 4096);
    EXPECT_EQ(progress.ItemsPlanned(), 1u);
    EXPECT_EQ(progress.ItemsDone(), 1u);
    helper.Start();
    EXPECT_EQ(helper->CurrentState(), 4096);
    EXPECT_EQ(progress.ItemsPlanned(), 1u) << "an operation that moves nothing is no item";
  }
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}

}  // namespace
