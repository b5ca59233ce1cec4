/*
 * Measures the cost of sending 100,000 tasks with empty bodies through the background operation
 * and getting their completions back on the message loop. Tasks are spread in turn over one or ten
 * criteria, which share a group number and differ in their group key. The owner object counts
 * completions down and posts the quit that ends the loop, so one iteration is queue, run, drain.
 * The counter has to be set before the first task is queued.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "platform/Format.h"

namespace {

class CEmptyBody : public CBackgroundTask {
 public:
  void Run() override {}
};

class CBenchCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CBenchCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return 0; }
};

// Ends the loop once the last of its tasks has come back.
class CRoundTripOwner : public CStdFunc {
  QV_DECLARE_CLASS(CRoundTripOwner, CStdFunc)
 public:
  int64_t m_nRemaining = 0;
  void MOnBeforeThreadTaskStarted(DaValueList&, DaValueList&) {}
  void MOnAfterThreadTaskFinished(DaValueList&, DaValueList&) {
    // The counter is a plain integer without a lock, so this handler must stay on one thread.
    if (--m_nRemaining == 0) CMessageLoop::Instance().Queue().PostQuit(0);
  }
};

}  // namespace

QV_REGISTER_CLASS(CBenchCriterion)
QV_REGISTER_METHOD(CRoundTripOwner, OnBeforeThreadTaskStarted)
QV_REGISTER_METHOD(CRoundTripOwner, OnAfterThreadTaskFinished)

// Queues 100k empty tasks over the given number of lanes and runs the loop
// until every completion has come back to it.
static void BM_ThreadPoolRoundTrip(benchmark::State& state) {
  // With 10 lanes, task 23 goes to criterion 23 % 10 = 3, "G_Bench3". At least one lane is
  // required, as zero would divide by zero.
  constexpr int kTasks = 100'000;
  const auto lanes = static_cast<size_t>(state.range(0));
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  CBackgroundOperation* operation = CBackgroundOperation::Find();
  std::vector<CSPtr> criteria;
  for (size_t i = 0; i < lanes; ++i) {
    criteria.push_back(CreateObjectByClassKey(CBenchCriterion::ClassKey()));
    static_cast<CThreadCriterion*>(criteria.back().Get())
        ->SetGroupKey(CID(qv::Format("G_Bench%zu", i)));
  }
  const CSPtr owner(new CRoundTripOwner());
  auto* roundTrips = static_cast<CRoundTripOwner*>(owner.Get());

  for (auto _ : state) {
    roundTrips->m_nRemaining = kTasks;
    // Keeps a reference to each task until the loop has returned.
    std::vector<CSPtr> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      tasks.push_back(CThreadTaskFunc::Create(roundTrips, std::make_unique<CEmptyBody>()));
      operation->AddTask(static_cast<CThreadTaskFunc*>(tasks.back().Get()),
                         static_cast<CThreadCriterion*>(criteria[i % lanes].Get()));
    }
    CMessageLoop::Instance().Run();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
  // Clears the global entry, so the next argument's run starts by creating its own operation.
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}
BENCHMARK(BM_ThreadPoolRoundTrip)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
