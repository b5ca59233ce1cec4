// A worker task that fails in a storage call: its label and localised text
// reach the user-interface thread with its result.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "attributes/SyncErrors.h"
#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "platform/ComPtr.h"
#include "tests/support/LocTestSupport.h"

namespace {

// Declared and registered as a class so that the test can create it by its class key; the group
// key is set on the object afterwards.
class CStorageCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CStorageCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return 0; }
};

// A storage write that fails for want of space, as a backend reports it.
qv::HRESULT WriteToFullDisk() {
  // Win32 code 112 means the disk is full. It is 0x70, so the result becomes 0x8804A070. The path
  // is only the description; the message shown comes from the key.
  return qv::ReportSyncSystemError(112, "/media/usb", "fs::writeitem::WriteFile",
                                   CID("msg_no_space"));
}

class CWriteBody : public CBackgroundTask {
 public:
  // The failure and SetResult share the worker thread, which they must, since error info belongs
  // to the thread that reported it.
  void Run() override { SetResult(WriteToFullDisk()); }
};

// Stands in for the user-interface side: it holds the task, gets the callbacks by their registered
// names and records what it sees for the checks after the loop.
class CWriteOwner : public CStdFunc {
  QV_DECLARE_CLASS(CWriteOwner, CStdFunc)
 public:
  CSPtr m_spTask;
  // Taken when the object is built, so the owner has to be created on the thread that runs the
  // message loop.
  std::thread::id m_UiThread = std::this_thread::get_id();
  // This flag and the next start at the opposite of what the test expects, so a callback that
  // never comes makes it fail.
  bool m_bOnUiThread = false;
  bool m_bErrorInfoLeftHere = true;

  void MOnBeforeThreadTaskStarted(DaValueList&, DaValueList&) {}
  void MOnAfterThreadTaskFinished(DaValueList&, DaValueList&) {
    m_bOnUiThread = std::this_thread::get_id() == m_UiThread;
    qv::IErrorInfo* info = nullptr;
    // Asks for error info on this thread; there should be none, as the report was made on the
    // worker. If one comes back, its reference must be released.
    m_bErrorInfoLeftHere = qv::GetErrorInfo(&info) == qv::S_OK;
    if (info) info->Release();
    // Ends the loop with 0, which tells this exit from the watchdog's -1.
    CMessageLoop::Instance().Queue().PostQuit(0);
  }
  // Valid only while m_spTask still holds the task.
  CBackgroundTask& Body() const { return *static_cast<CThreadTaskFunc*>(m_spTask.Get())->Body(); }
};

}  // namespace

QV_REGISTER_CLASS(CStorageCriterion)
QV_REGISTER_METHOD(CWriteOwner, OnBeforeThreadTaskStarted)
QV_REGISTER_METHOD(CWriteOwner, OnAfterThreadTaskFinished)

namespace {

// Runs the loop until quit; a watchdog posts quit after a minute so that a
// broken test fails instead of hanging.
int RunLoopWithWatchdog() {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // False only when the minute has passed and done is still unset; the predicate also covers a
    // notification sent before the wait began.
    if (!ended.wait_for(lock, std::chrono::minutes(1), [&] { return done; }))
      CMessageLoop::Instance().Queue().PostQuit(-1);
  });
  const int exitCode = CMessageLoop::Instance().Run();
  {
    // Set under the mutex, so the change cannot fall between the watchdog's check and its wait and
    // be missed.
    const std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_one();
  // The thread uses the locals above by reference, so it must end before they go.
  watchdog.join();
  return exitCode;
}

TEST(StorageTaskErrors, AFailingStorageCallShowsItsLabelAndLocalisedTextOnTheUiThread) {
  qv::test::ScratchApplicationFolder folder;
  folder.AddLanguageFile(
      "en.xlf",
      qv::test::XliffDocument(
          "en", "en",
          R"(<trans-unit id="msg_no_space"><source>There is not enough space on the disk.</source></trans-unit>)"));
  // Made after the language file has been written, and before the task runs and needs the text.
  qv::test::ScopedGlobalLocMaster localisation(qv::test::NewLocMaster());
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  CBackgroundOperation* operation = CBackgroundOperation::Find();
  ASSERT_NE(operation, nullptr);
  {
    CSPtr criterion = CreateObjectByClassKey(CStorageCriterion::ClassKey());
    static_cast<CThreadCriterion*>(criterion.Get())->SetGroupKey(CID("G_Storage"));
    CTTPtr<CWriteOwner> owner(CSPtr(new CWriteOwner()));
    owner->m_spTask = CThreadTaskFunc::Create(owner.Peek(), std::make_unique<CWriteBody>());
    // A result of 1 means the operation took the task; otherwise the loop below would only wait
    // for the watchdog.
    ASSERT_EQ(operation->AddTask(static_cast<CThreadTaskFunc*>(owner->m_spTask.Get()),
                                 static_cast<CThreadCriterion*>(criterion.Get())),
              1);
    ASSERT_EQ(RunLoopWithWatchdog(), 0);

    EXPECT_TRUE(owner->m_bOnUiThread);
    EXPECT_FALSE(owner->m_bErrorInfoLeftHere);  // it stayed on the worker
    EXPECT_EQ(static_cast<uint32_t>(owner->Body().Result()), 0x8804A070u);
    EXPECT_EQ(owner->Body().Label(), "fs::writeitem::WriteFile");
    EXPECT_EQ(owner->Body().Message(), "There is not enough space on the disk.");
    // Comes after the last use of Body(), which reads through this pointer.
    owner->m_spTask.Release();
  }
  // Removes the global object made above, so later tests do not find it; by now the owner and the
  // criterion are gone.
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}

}  // namespace
