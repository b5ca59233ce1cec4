/*
 * Runs the work of an operation as a thread task, in the background or inline, and brings its
 * outcome back into the solution tree. RunThreadTask wraps the body and ScheduleThreadTask starts
 * it; once it has ended, MOnAfterThreadTaskFinished looks at the state and at a stop of the job,
 * writes the done line and lets the concrete class read its task. EndCompletion then drops the
 * task and turns a pending error into m_StdErrorPtr and the end state. Messages go up through the
 * parent, and progress goes to the job that GetAssocSync finds by the parent's class.
 */
#include "engine/solution/SlnOperations.h"

#include <map>

#include "engine/solution/ItemJob.h"
#include "engine/solution/ItemNode.h"
#include "engine/solution/RunProgress.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "framework/system/SystemTexts.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"

QV_REGISTER_MEMBER(CSlnSystemOperation, m_ThreadTaskFuncPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnSystemOperation, OnBeforeThreadTaskStarted)
QV_REGISTER_METHOD(CSlnSystemOperation, OnAfterThreadTaskFinished)
QV_REGISTER_METHOD(CSlnSystemOperation, AutoRetryScheduleEvent)
QV_REGISTER_METHOD(CSlnSystemOperation, OnWin32ObjectSignaled)

namespace {

constexpr CID C_CSlnSerializeFunc("C_CSlnSerializeFunc");
constexpr CID C_CSlnConcreteTree("C_CSlnConcreteTree");

// Built on the first call, so a registration made during static initialization finds the map ready
// whatever order the files start in.
std::map<CID, JobOfOperationParent, CIDByteOrder>& OperationParents() {
  static std::map<CID, JobOfOperationParent, CIDByteOrder> parents;
  return parents;
}

// Whole percent of done in total, at most 100.
uint64_t Percent(uint64_t done, uint64_t total) {
  // The total must not be 0; AddProgressBytes returns before that case. Multiplying first keeps
  // the fraction: 50 of 200 is 5000 / 200 = 25, while 300 of 200 gives 150 and is cut to 100.
  const uint64_t percent = static_cast<uint32_t>(done * 100 / total);
  return percent > 100 ? 100 : percent;
}

}  // namespace

// A class key can be registered once: a second emplace leaves the first entry in place and fails
// the check.
void RegisterOperationParent(const CID& classKey, JobOfOperationParent job) {
  QV_CHECK(OperationParents().emplace(classKey, job).second);
}

CIPtr<qv::IItemJob> JobOfParent(CSlnBase& parent) {
  // A serialization node works for the concrete tree above it.
  if (parent.GetClassKey() == C_CSlnSerializeFunc) {
    // The nested call goes to the map at once, as the tree's class key is not the serialization
    // key. Any other node above gives no job.
    CSlnBase* tree = parent.Parent();
    return tree && tree->GetClassKey() == C_CSlnConcreteTree ? JobOfParent(*tree)
                                                             : CIPtr<qv::IItemJob>();
  }
  // A parent class that was never registered gives an empty pointer, which callers take as having
  // no job to report to.
  const auto entry = OperationParents().find(parent.GetClassKey());
  return entry == OperationParents().end() ? CIPtr<qv::IItemJob>() : entry->second(parent);
}

void CSlnSystemOperation::PostConstruct() {
  CSlnAccomplishBase::PostConstruct();
  m_spActivityMessage = CTTPtr<CUserMessage>(CreateObjectByClassKey(CUserMessage::ClassKey()));
  m_bSucceeded = 1;
  m_bRetryPending = 0;
  m_bRunInline = 0;
  m_bLogActionDone = 0;
  m_nRetryCount = 0;
  m_bCountProgressOnSkip = 0;
  // Set here and not in BeginRun, so a further run of the same operation does not count as a new
  // item.
  m_nRunItemState = kNotAnItem;
}

void CSlnSystemOperation::DeactivateSolution() {
  // The retry is called off first, so none is left waiting while the base takes the node out of
  // its running state.
  CancelAutoRetry();
  CSlnAccomplishBase::DeactivateSolution();
}

void CSlnSystemOperation::OnPostStateChange(int32_t previousState) {
  CSlnAccomplishBase::OnPostStateChange(previousState);
  // Items are the planned actions: they write their done line and move data
  // or the job's progress. The others serve the run. An action run again
  // counts once.
  const bool starts = m_nRunItemState == kNotAnItem && m_bLogActionDone &&
                      previousState < kOperationRunning && m_CurrentState == kOperationRunning &&
                      IsPlannedAction();
  // Going from 256 to 4095 adds a planned item, and 4095 to 4096 makes it a done one. The end does
  // not look at m_bLogActionDone, because AddHandlingNote may have cleared it during the run and
  // the counted item would then never be done.
  const bool ends = m_nRunItemState == kPlannedItem && previousState == kOperationRunning &&
                    m_CurrentState == kOperationDone;
  if (!starts && !ends) return;
  // A start that finds no job leaves the item state alone, so its end is not counted either.
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!job.Peek()) return;
  if (starts) {
    m_nRunItemState = kPlannedItem;
    job.Peek()->UserProgress().AddPlannedItem();
  } else {
    m_nRunItemState = kDoneItem;
    job.Peek()->UserProgress().AddDoneItem();
  }
}

// The return code of GetDataSize decides, not the size, so an operation with a known size of 0
// bytes is planned too.
bool CSlnSystemOperation::IsPlannedAction() {
  uint64_t size = 0;
  return GetProgressSize() > 0 || GetDataSize(size) != kNoDataSize;
}

void CSlnSystemOperation::AddErrorPositionMessageToCtx(CStdError*) {}

std::string CSlnSystemOperation::GetStatusText() { return {}; }

uint64_t CSlnSystemOperation::GetProgressSize() { return 0; }

int32_t CSlnSystemOperation::GetDataSize(uint64_t& size) {
  size = 0;
  return kNoDataSize;
}

void CSlnSystemOperation::OnAfterThreadTaskFinishedImpl() {
  // Every concrete operation reads its own task.
  AssertFailed(__FILE__, __LINE__);
}

// After this call MOnAfterThreadTaskFinished only drops the task, so an override has to see to it
// that the state leaves 4095.
void CSlnSystemOperation::AssociationStopped() { SetCurrentState(kOperationDone); }

bool CSlnSystemOperation::GetActionDoneLogMessage(std::string&) { return false; }

std::string CSlnSystemOperation::GetErrorDescription() { return {}; }

std::string CSlnSystemOperation::GetSyncItemDefinition() { return {}; }

std::string CSlnSystemOperation::GetDestinationDefinition() { return {}; }

// The operation counts as failed even when false comes back; false says only that no item stands
// above it.
bool CSlnSystemOperation::MarkItemError() {
  m_bSucceeded = 0;
  const CIPtr<qv::IItemNode> item = FindAncestorItem();
  if (!item.Peek()) return false;
  item.Peek()->MarkItemMessageError();
  return true;
}

bool CSlnSystemOperation::BeginRun() {
  // An error left from before would be taken by EndCompletion as the error of this run, so the run
  // does not begin with one.
  if (HasPendingError()) return false;
  m_StdErrorPtr.Release();
  DropQuestion();
  return true;
}

void CSlnSystemOperation::RunThreadTask(std::unique_ptr<CBackgroundTask> body) {
  m_ThreadTaskFuncPtr = CTTPtr<CThreadTaskFunc>(CThreadTaskFunc::Create(this, std::move(body)));
  ScheduleThreadTask();
}

CBackgroundTask* CSlnSystemOperation::ThreadTaskBody() const {
  const CThreadTaskFunc* task = m_ThreadTaskFuncPtr.Peek();
  return task ? task->Body() : nullptr;
}

void CSlnSystemOperation::ScheduleThreadTask() {
  constexpr const char* kPlace = "CSlnSystemOperation::ScheduleThreadTask";
  CThreadTaskFunc* task = m_ThreadTaskFuncPtr.Peek();
  if (!QV_CHECK(task)) return;
  if (m_bRunInline) {
    // An inline run is complete before this method returns. Its last call may release the member's
    // task and outside references to the operation, so both are held here.
    const CSPtr self(this);
    const CSPtr holdTask(task);
    task->SetOwner(this);
    InvokeNoParams(this, M_OnBeforeThreadTaskStarted);
    if (QV_CHECK(task->Body())) task->Body()->Run();
    InvokeNoParams(this, M_OnAfterThreadTaskFinished);
    return;
  }
  auto* criterion = dynamic_cast<CThreadCriterion*>(m_wpThreadContext.Get());
  CBackgroundOperation* background = CBackgroundOperation::Find();
  // Without a live criterion or a background operation the task is not queued, and the caller
  // learns of it by the pending error.
  if (!IsAliveObject(criterion) || !background) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  task->SetOwner(this);
  background->AddTask(task, criterion);
}

void CSlnSystemOperation::MOnBeforeThreadTaskStarted(DaValueList&, DaValueList&) {
  PublishActivityMessage();
}

void CSlnSystemOperation::MOnAfterThreadTaskFinished(DaValueList&, DaValueList&) {
  const CSPtr self(this);
  // Remembered to tell the ended task from a newer one: if the completion of task A calls
  // RunThreadTask with B, the member holds B, the comparison fails and B stays.
  const CSPtr finishedTask(m_ThreadTaskFuncPtr.Peek());
  // A task of a run that was given up (the operation was deactivated) has
  // nothing left to finish.
  if (m_CurrentState != kOperationRunning) {
    if (m_ThreadTaskFuncPtr.Peek() == finishedTask.Get()) m_ThreadTaskFuncPtr.Release();
    return;
  }
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (job.Peek() && job.Peek()->IsStopping()) {
    // The operation reads what its task did (a session that opened meanwhile
    // is closed with the tree) before the task goes.
    AssociationStopped();
    if (m_ThreadTaskFuncPtr.Peek() == finishedTask.Get()) m_ThreadTaskFuncPtr.Release();
    return;
  }
  // False from GetActionDoneLogMessage means no line is wanted and the completion goes on. True
  // with an empty text, or a line that can't be added, ends the operation with an error.
  std::string line;
  if (m_bLogActionDone && GetActionDoneLogMessage(line) &&
      (line.empty() || !AddUserMessageLine(line, kSeverityActionDone))) {
    // Without its line the operation still ends, with this error, instead of
    // staying at work for good.
    QV_GENERAL_ERROR("CSlnSystemOperation::MOnAfterThreadTaskFinished");
    EndCompletion(finishedTask);
    return;
  }
  OnAfterThreadTaskFinishedImpl();
  EndCompletion(finishedTask);
}

// Without a pending error the state is left alone, so OnAfterThreadTaskFinishedImpl must itself
// end the operation or start the next step.
void CSlnSystemOperation::EndCompletion(const CSPtr& finishedTask) {
  m_spActivityMessage.Release();
  // A run the completion started anew keeps its task.
  if (m_ThreadTaskFuncPtr.Peek() == finishedTask.Get()) m_ThreadTaskFuncPtr.Release();
  CStdCtx* context = CStdCtx::Current();
  if (!HasPendingError() || !context) return;
  // Taken over before the context lets it go, and before the state changes, so whoever hears of
  // 4096 can already read m_StdErrorPtr.
  m_StdErrorPtr = context->Error();
  context->ReleaseError();
  SetCurrentState(kOperationDone);
}

void CSlnSystemOperation::MAutoRetryScheduleEvent(DaValueList&, DaValueList&) {
  // Cleared first, so the run started below can plan another retry. That run is started directly,
  // because SetTargetState does not push a node at 4095.
  m_bRetryPending = 0;
  // A retry never overlaps a run, and an ended operation stays ended.
  if (m_CurrentState != kOperationRunning || !IsIdleBetweenRuns()) return;
  StartDoingImpl();
}

void CSlnSystemOperation::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {}

CIPtr<qv::IItemJob> CSlnSystemOperation::GetAssocSync() {
  CSlnBase* parent = Parent();
  // A parent that is being destroyed counts as none; it must not be held again.
  if (!parent || parent->StrongCount() < 0) return CIPtr<qv::IItemJob>();
  const CSPtr hold(parent);
  return JobOfParent(*parent);
}

void CSlnSystemOperation::AddProgressBytes(uint64_t bytes) {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  qv::IItemJob* target = job.Peek();
  if (!target) return;
  TreeJobProgress& progress = target->Progress();
  const uint64_t before = progress.done;
  progress.done += bytes;
  target->UserProgress().OnDoneBytes(progress.done);
  const uint64_t total = progress.total;
  // With an unknown total the bytes are still counted above, but no percent can change. With a
  // total of 1000, going from 14 to 19 stays at 1 percent and is silent; going on to 20 reaches 2
  // and notifies.
  if (total == 0) return;
  if (Percent(progress.done, total) > Percent(before, total)) target->OnProgressStateChanged();
}

// Only prepares the message. It is shown when MOnBeforeThreadTaskStarted publishes it, so it has
// to be set before the task is scheduled.
bool CSlnSystemOperation::SetActivityMessage(const std::string& text) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) return false;
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          kSeverityOperationActivity);
  message.Peek()->m_Severity = kSeverityOperationActivity;
  m_spActivityMessage = message;
  return !HasPendingError();
}

// False also covers the plain case of having no activity message or no parent.
bool CSlnSystemOperation::PublishActivityMessage() {
  CSlnBase* parent = Parent();
  if (!m_spActivityMessage.Peek() || !parent) return false;
  const CSPtr hold(parent);
  parent->AddUserMessage(CSPtr(m_spActivityMessage.Peek()), 0);
  return !HasPendingError();
}

// True means that the message was built; without a parent nobody receives it and the answer is
// still true.
bool CSlnSystemOperation::AddUserMessageLine(const std::string& text, int32_t severity) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) return false;
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          severity);
  message.Peek()->m_Severity = severity;
  if (HasPendingError()) return false;
  if (CSlnBase* parent = Parent()) {
    const CSPtr hold(parent);
    parent->AddUserMessage(CSPtr(message.Peek()), 0);
  }
  return true;
}

bool CSlnSystemOperation::AddHandlingNote(const std::string& text) {
  if (!AddUserMessageLine(text, kSeverityHandlingNote)) return false;
  // The note takes the place of the done line, which MOnAfterThreadTaskFinished then leaves out.
  // If the note fails, the flag stays set.
  m_bLogActionDone = 0;
  return true;
}

// With text T, message M, result 0x80070005 and label L the line is "T, M(80070005), L". Without a
// message the low 16 bits, here 5, are looked up as a system error text. E_FAIL names no
// particular cause, so only text and label remain.
bool CSlnSystemOperation::AddErrorLogLine(const CBackgroundTask& task, const std::string& text) {
  const auto result = static_cast<uint32_t>(task.Result());
  std::string line;
  if (!task.Message().empty())
    line = qv::Format("%s, %s(%X), %s", text.c_str(), task.Message().c_str(), result,
                      task.Label().c_str());
  else if (task.Result() != qv::E_FAIL)
    line = qv::Format("%s, %s, %s", text.c_str(),
                      FormatSystemErrorText(result & 0xFFFF, false).c_str(), task.Label().c_str());
  else
    line = text + ", " + task.Label();
  return AddHandlingNote(line);
}

void CSlnPhysicalLevelOperation::DeactivateSolution() {
  // The base goes first, so the state changes it causes still find m_spPhysicalSystem in place.
  CSlnSystemOperation::DeactivateSolution();
  m_spPhysicalSystem = nullptr;
}
