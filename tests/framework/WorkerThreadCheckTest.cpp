// A worker thread leaves framework objects alone; builds without NDEBUG
// check every reference count taken or dropped there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "TestObjects.h"
#include "framework/errors/Assert.h"
#include "framework/threads/ThreadTask.h"
#include "framework/threads/WorkerThread.h"

namespace {

class CCallBody : public CBackgroundTask {
 public:
  explicit CCallBody(std::function<void()> call) : m_Call(std::move(call)) {}
  void Run() override { m_Call(); }

 private:
  std::function<void()> m_Call;
};

// Runs `call` as a body on a worker of its own and waits for its end.
void RunOnWorker(std::function<void()> call) {
  CWorkerThread worker(std::make_shared<qv::PauseGate>());
  ASSERT_TRUE(worker.Start());
  worker.StartBody(std::make_shared<CCallBody>(std::move(call)));
  ASSERT_TRUE(worker.FinishedEvent().Wait(std::chrono::seconds(30)));
  worker.Stop();
}

}  // namespace

TEST(WorkerThreadCheck, ABodyTakingAReferenceIsAViolatedCheck) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is built only without NDEBUG";
#endif
  const CSPtr object(new CTestObject());
  CFunc* raw = object.Get();
  const uint64_t before = qv::ViolatedCheckCount();
  RunOnWorker([raw] { const CSPtr taken(raw); });
  // Taken and dropped: two counts touched off the owning thread.
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 2);
  EXPECT_EQ(object->StrongCount(), 1);
}

TEST(WorkerThreadCheck, ABodyOfPlainCodeIsNoViolation) {
  const uint64_t before = qv::ViolatedCheckCount();
  int ran = 0;
  RunOnWorker([&ran] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(qv::ViolatedCheckCount(), before);
}

TEST(WorkerThreadCheck, TheOwningThreadTakesReferencesFreely) {
  const uint64_t before = qv::ViolatedCheckCount();
  {
    const CSPtr object(new CTestObject());
    const CWPtr weak(object.Get());
    const CSPtr again = weak.Lock();
  }
  EXPECT_EQ(qv::ViolatedCheckCount(), before);
}
