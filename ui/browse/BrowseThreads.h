// The browse dialog's side of the background operation: the criterion whose
// kind puts every browse task on one lane, and the adapter that carries one
// task and tells the dialog of its start and end by a post to the loop.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/FuncPtr.h"
#include "framework/threads/ThreadCriterion.h"
#include "framework/threads/ThreadTask.h"
#include "ui/browse/BrowseTasks.h"

// The dialog's private message: wParam the task's kind, lParam 0 when the
// task starts on the worker and 1 once it has finished.
inline constexpr uint32_t kBrowseTaskMessage = 0x8000 + 5;

class CExplorerThreadCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CExplorerThreadCriterion, CThreadCriterion)
 public:
  static constexpr CID kBrowseKind = CID::FromWords(322, 223);
  void PostConstruct() override;
  int64_t GetGroupNumber() const override { return 322; }
};

// Whom an adapter tells: the dialog, for as long as its life lasts.
class CBrowseMessageTarget {
 public:
  virtual void OnBackGroundThreadMessage(uint64_t wParam, uint64_t lParam) = 0;

 protected:
  ~CBrowseMessageTarget() = default;
};

class CExplorerBackGroundThreadAdapter : public CStdFunc {
  QV_DECLARE_CLASS(CExplorerBackGroundThreadAdapter, CStdFunc)
 public:
  // Queues the task under the criterion, told to the target while `life`
  // lasts; null after a General Error when a step fails.
  static CSPtr InitializeAdapter(CBrowseMessageTarget* target, std::weak_ptr<const int> life,
                                 std::unique_ptr<qv::browse::CBrowseTask> task,
                                 CThreadCriterion* criterion);

  qv::browse::CBrowseTask* Task() const;
  // Its body stops at its next stopping point; a transfer or a wait for the
  // server ends at its next turn.
  void CancelTask() const;

  void MOnBeforeThreadTaskStarted(DaValueList& in, DaValueList& out);
  void MOnAfterThreadTaskFinished(DaValueList& in, DaValueList& out);

 private:
  void Post(uint64_t finished) const;
  // The dialog went before its task ended: the session the task opened or
  // worked in is closed on the lane, and the lane is given back.
  void FinishWithoutDialog();

  CTTPtr<CThreadTaskFunc> m_TaskPtr;
  CBrowseMessageTarget* m_pTarget = nullptr;
  std::weak_ptr<const int> m_DialogLife;
  CSPtr m_spCriterion;
  // The adapter lives until its task has ended, whoever else lets it go.
  CSPtr m_spSelf;
};
