// One piece of background work: the body that runs on a worker thread
// (CBackgroundTask, plain C++) and the framework object that carries it on the
// user-interface thread (CThreadTaskFunc).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/core/StdFunc.h"
#include "platform/Com.h"
#include "platform/ComErrorInfo.h"
#include "platform/ComPtr.h"
#include "platform/PauseGate.h"

inline constexpr CID M_OnBeforeThreadTaskStarted("M_OnBeforeThreadTaskStarted");
inline constexpr CID M_OnAfterThreadTaskFinished("M_OnAfterThreadTaskFinished");

// The result of a task that was dropped before its body could start.
inline constexpr qv::HRESULT kTaskNotStarted = static_cast<qv::HRESULT>(0x80004004);

// The base of every task body. The user-interface thread prepares a body and
// reads its result after completion; in between only the worker touches it,
// except for the cancel flag. A body touches no framework object: the worker
// thread checks it (qv::ScopedWorkerThread).
class CBackgroundTask {
 public:
  CBackgroundTask() = default;
  CBackgroundTask(const CBackgroundTask&) = delete;
  CBackgroundTask& operator=(const CBackgroundTask&) = delete;
  virtual ~CBackgroundTask() = default;

  // Sets the cancel flag; called on the user-interface thread.
  virtual void Cancel() { m_nCancel.store(1, std::memory_order_relaxed); }
  // Bodies that report progress answer 1.
  virtual int WantsProgressEvent() { return 0; }
  virtual void Run() = 0;
  // A body that may leave the end of its copies to the worker's batch of
  // flushes answers true (platform/DurableBatch.h); the worker then reports
  // it finished only once its batch is complete. Any other body runs only
  // after every batched copy before it has taken its final name.
  virtual bool JoinsDurableBatch() const { return false; }

  // On the worker. Records the result and takes the thread's error info,
  // whose texts are read only when asked for, on the user-interface thread
  // (framework/errors/ErrorInfoTexts.h): reading them may localise.
  void SetResult(qv::HRESULT result);
  // Records a failure with its message and no label.
  void SetFailure(qv::HRESULT result, std::string message);
  // The body's stopping point: waits while background work is paused, then
  // answers whether the task was cancelled. Never call it while holding a lock.
  bool PollCancel();
  bool IsCancelled() const { return m_nCancel.load(std::memory_order_relaxed) != 0; }
  const std::atomic<int>& CancelFlag() const { return m_nCancel; }
  // For bodies that want progress events: publish progress fields under the
  // lock, then signal. A body run inline, or one whose lane could not arm
  // its progress timer, is handed none.
  bool HasProgressEvent() const { return m_pProgressLock != nullptr; }
  std::mutex& ProgressLock() const { return *m_pProgressLock; }
  // Only marks the progress: the lane looks for marks a few times a second
  // and before each completion, so that thousands of short copies do not wake
  // the user-interface thread once each.
  void SignalProgress() const { m_bProgressSignalled.store(true, std::memory_order_release); }
  // On the user-interface thread: whether the body signalled since the last
  // call, so that only its own owner is told.
  bool TakeProgressSignal() const {
    return m_bProgressSignalled.exchange(false, std::memory_order_acq_rel);
  }

  qv::HRESULT Result() const { return m_nResult; }
  // On the user-interface thread, after the run.
  const std::string& Message() const;
  const std::string& Label() const;
  // On the user-interface thread, after the run: the failure's text as the
  // user is to read it; the code and label stay.
  void ReplaceMessage(std::string message);

  // Set by the user-interface thread before the start.
  const CID& CriterionId() const { return m_CriterionId; }
  void SetCriterionId(const CID& id) { m_CriterionId = id; }
  void HandOverProgress(std::mutex& lock) { m_pProgressLock = &lock; }
  const std::shared_ptr<qv::PauseGate>& PauseGate() const { return m_spPauseGate; }
  void SetPauseGate(std::shared_ptr<qv::PauseGate> gate) { m_spPauseGate = std::move(gate); }

 private:
  // Turns a taken error info into the texts.
  void ReadErrorTexts() const;

  qv::HRESULT m_nResult = 0;
  mutable qv::ComPtr<qv::IErrorInfo> m_spErrorInfo;
  mutable std::string m_StrMessage;
  mutable std::string m_StrLabel;
  std::atomic<int> m_nCancel{0};
  std::mutex* m_pProgressLock = nullptr;
  mutable std::atomic<bool> m_bProgressSignalled{false};
  CID m_CriterionId = NullCID;
  std::shared_ptr<qv::PauseGate> m_spPauseGate;
};

// Carries one body and its owner, the object told M_OnBeforeThreadTaskStarted
// and M_OnAfterThreadTaskFinished.
class CThreadTaskFunc : public CStdFunc {
  QV_DECLARE_CLASS(CThreadTaskFunc, CStdFunc)
 public:
  static CSPtr Create(CFunc* owner, std::unique_ptr<CBackgroundTask> body);

  CFunc* Owner() const { return m_wpOwner.Get(); }
  void SetOwner(CFunc* owner) { m_wpOwner.Assign(owner); }
  CBackgroundTask* Body() const { return m_spBody.get(); }
  // The worker keeps a share of the body while it runs.
  const std::shared_ptr<CBackgroundTask>& SharedBody() const { return m_spBody; }
  void SetBody(std::unique_ptr<CBackgroundTask> body) { m_spBody = std::move(body); }

 private:
  CWPtr m_wpOwner;
  std::shared_ptr<CBackgroundTask> m_spBody;
};
