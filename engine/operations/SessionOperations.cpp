/*
 * Runs the opening and the closing of a storage session as background tasks and turns their
 * results into messages, questions and operation states. StartDoingImpl copies the inputs into a
 * task and hands it over; OnAfterThreadTaskFinishedImpl takes the results back and either finishes
 * the operation or passes the failure to the error rules. The opening keeps its storage in
 * m_spPhysicalSystem even after a failure, and a retry gives it to the next task instead of
 * building another. During a close, progress goes from the storage through the sink to the task,
 * and from there to the job's byte count.
 */
#include "engine/operations/SessionOperations.h"

#include <memory>
#include <mutex>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/ItemNode.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/ComConnectionPoints.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/IntOptionNode.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"
#include "storage/archive/ArchivePerItem.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/PathBase.h"

QV_REGISTER_CLASS(CSlnCreateSession)
QV_REGISTER_MEMBER(CSlnCreateSession, m_spRootPathDefinition, CStrongMember, 0)
QV_REGISTER_CLASS(CSlnCloseSession)
QV_REGISTER_METHOD(CSlnCloseSession, OnWin32ObjectSignaled)

namespace {

using qv::ComPtr;
using qv::HRESULT;
using qv::ISyncPhysicalSystem;

// A device that is not ready: the location names no storage the system has.
constexpr HRESULT kRootNotResolved = static_cast<HRESULT>(0x80070015);
// The backup service refuses the edition of the program.
constexpr uint32_t kServiceRefusesEdition = 0xA203;
constexpr int32_t kBackupServiceType = 8;

// A missing option reads as 0, the same as one that is switched off.
int32_t OptionValue(const CTTPtr<CIntOptionNode>& option) {
  return option.Peek() ? static_cast<int32_t>(option.Peek()->IntValue()) : 0;
}

// Null when the definition holds no CPathBase, so StartDoingImpl and GetSyncItemDefinition test
// the result before using it.
CPathBase* RootDefinitionOf(const CSPtr& definition) {
  return dynamic_cast<CPathBase*>(definition.Get());
}

// Holds copies of its inputs and its own outputs, so Run touches no member of the operation. The
// outputs are read after the run.
class COpenSessionTask final : public CBackgroundTask {
 public:
  void Run() override {
    // A failure set before the start, such as kRootNotResolved, ends the run here and stays its
    // result.
    if (qv::Failed(Result())) return;
    // MakeStorage has already set the failing result when it returns false.
    if (!m_spStorage && !MakeStorage()) return;
    m_spRoot.Reset();
    m_spInformation.Reset();
    // The attributes are written before OpenSession, on a reused storage too.
    if (!AddSessionAttributes()) {
      QV_STORAGE_GENERAL_ERROR("CSlnCreateSession::CThreadTaskImpl::AddAttributeToPhysicalSystem");
      SetResult(qv::E_FAIL);
      return;
    }
    qv::SetItemTaskResult(*this, m_spStorage->OpenSession(m_spRoot.Out(), m_spInformation.Out()));
  }

  // In: the storage of an earlier attempt, else empty. Out: the storage made.
  ComPtr<ISyncPhysicalSystem> m_spStorage;
  int32_t m_nExplicitType = 0;
  qv::LegDefinitionList m_Legs;
  CID m_JobId = NullCID;
  int32_t m_bSecurityLayer = 0;
  int32_t m_bKeepSecurity = 0;
  int32_t m_bLockedFiles = 0;
  int32_t m_nLockCheckInterval = 0;
  int32_t m_nLockMaxInterval = 0;
  ComPtr<qv::ISyncItemCharacteristics> m_spRoot;
  ComPtr<qv::ISyncAttribute> m_spInformation;

 private:
  // The backend with its legs, under the archive layer when asked for. Only a
  // storage made whole is kept, so that a retry never reuses half of one.
  bool MakeStorage() {
    ComPtr<ISyncPhysicalSystem> backend;
    HRESULT hr = qv::CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(m_nExplicitType),
                                                        backend.Out());
    // The first failing call ends the loop, and hr keeps that failure for the check below.
    for (size_t i = 0; qv::Succeeded(hr) && i < m_Legs.size(); ++i)
      hr = backend->AddLegToPathDefinition(m_Legs[i].leg.c_str(), m_Legs[i].attributes.Get());
    ComPtr<ISyncPhysicalSystem> storage = backend;
    // The layer goes over a backend that already has its legs, and from then on it is the storage
    // the session is opened on.
    if (qv::Succeeded(hr) && m_bSecurityLayer) {
      ComPtr<qv::ISyncStorage> layer;
      hr = qv::CSyncStorageArchivePerItem::CreateInstance(layer.Out());
      if (qv::Succeeded(hr)) hr = layer->InitializePhysicalSystem(backend.Get());
      storage = ComPtr<ISyncPhysicalSystem>(layer.Get());
    }
    // A success that delivered no storage becomes E_FAIL, so Run never goes on with an empty
    // pointer.
    if (qv::Failed(hr) || !storage) {
      qv::SetItemTaskResult(*this, qv::Failed(hr) ? hr : qv::E_FAIL);
      return false;
    }
    m_spStorage = storage;
    return true;
  }

  bool AddSessionAttributes() {
    const ComPtr<qv::ISyncAttributeMap> map = qv::QueryAs<qv::ISyncAttributeMap>(m_spStorage);
    // A storage without an attribute map takes no settings and is opened without them.
    if (!map) return true;
    ComPtr<qv::ISyncAttribute> job;
    // A reused storage may still carry an id from an earlier attempt, so a null id removes the
    // element instead of leaving it.
    if (m_JobId.IsNull()) {
      map->RemoveElementByKey(qv::kSessionAssociationID);
    } else if (!qv::MakeIDAttributeValue(qv::kSessionAssociationID, m_JobId, job) ||
               qv::Failed(map->SetElement(qv::kSessionAssociationID, job.Get()))) {
      return false;
    }
    // A flag of 0 writes nothing. A flag that is set but refused fails the opening, unlike the
    // lock's timing below.
    if ((m_bKeepSecurity && !SetNumber(map, qv::kSessionKeepSecurityAttributes, 1)) ||
        (m_bLockedFiles && !SetNumber(map, qv::kSessionCopingLockedFiles, 1)))
      return false;
    // The lock's timing only tunes the lock; a storage that refuses it opens all the same.
    if (m_nLockCheckInterval && m_nLockMaxInterval) {
      SetNumber(map, qv::kSessionLockCheckInterval, static_cast<uint64_t>(m_nLockCheckInterval));
      SetNumber(map, qv::kSessionLockMaxInterval, static_cast<uint64_t>(m_nLockMaxInterval));
    }
    return true;
  }

  // True when the attribute was both made and stored; a success without a value counts as a
  // failure.
  static bool SetNumber(const ComPtr<qv::ISyncAttributeMap>& map, const CID& key, uint64_t number) {
    ComPtr<qv::ISyncAttribute> value;
    return qv::Succeeded(qv::MakeNumberAttribute(key, number, value)) && value &&
           qv::Succeeded(map->SetElement(key, value.Get()));
  }
};

class CCloseSessionTask;

// Connected to the storage while it closes; refers to its task, which
// outlives the connection.
class CCloseProgressSink final : public qv::CSyncPhysicalSystemEventSink {
 public:
  explicit CCloseProgressSink(CCloseSessionTask& task) : m_Task(task) {}

 private:
  HRESULT OnProgressEvent(const uint64_t* total, const uint64_t* done) override;
  CCloseSessionTask& m_Task;
};

// Closes the storage on the worker and holds the latest progress for the user-interface thread.
// The worker writes the counters in OnBackendProgress, and ReadProgress copies them out under the
// same lock.
class CCloseSessionTask final : public CBackgroundTask {
 public:
  CCloseSessionTask(ComPtr<ISyncPhysicalSystem> storage, int32_t apply, bool changesAtClose)
      : m_spStorage(std::move(storage)), m_bApply(apply), m_bChangesAtClose(changesAtClose) {}

  // A progress event is wanted under the same condition that makes Run connect the sink.
  int WantsProgressEvent() override { return m_bChangesAtClose ? 1 : 0; }

  void Run() override {
    // Without a sink the close goes on; it only shows no progress.
    ComPtr<qv::IConnectionPoint> point;
    uint32_t cookie = 0;
    if (m_bChangesAtClose) {
      const ComPtr<qv::IConnectionPointContainer> container =
          qv::QueryAs<qv::IConnectionPointContainer>(m_spStorage);
      const ComPtr<CCloseProgressSink> sink(qv::NewComObject<CCloseProgressSink>(*this));
      // Whichever step fails, point ends up empty, and that alone decides below whether there is a
      // connection to undo.
      if (!container || !sink ||
          qv::Failed(
              container->FindConnectionPoint(qv::IID_ISyncPhysicalSystemEvents, point.Out())) ||
          !point || qv::Failed(point->Advise(sink.Get(), &cookie)))
        point.Reset();
    }
    const HRESULT hr = m_spStorage->CloseSession(m_bApply);
    // The sink refers to this task, so the connection ends before Run does. The result of the
    // close is already held in hr.
    if (point) point->Unadvise(cookie);
    qv::SetItemTaskResult(*this, hr);
  }

  // On the worker, from the sink: 1 stops the storage.
  HRESULT OnBackendProgress(uint64_t total, uint64_t done) {
    // Polled before the filters below, so a cancel also takes effect on a report that would not be
    // signalled.
    if (PollCancel()) return 1;
    if (!HasProgressEvent()) return 0;
    // Whole percent, rounded down; a total of 0 counts as 100 to avoid the division. With a total
    // of 2000, done 30 gives 1 and is signalled, 39 gives 1 again and is dropped, and 40 gives 2.
    const uint32_t percent = total == 0 ? 100 : static_cast<uint32_t>(done * 100 / total);
    {
      const std::lock_guard lock(ProgressLock());
      if (m_nPercent >= percent) return 0;
      m_nTotal = total;
      m_nDone = done;
      m_nPercent = percent;
    }
    // Signalled after the lock is released, so the thread it wakes does not wait for the lock in
    // ReadProgress.
    SignalProgress();
    return 0;
  }

  // On the user-interface thread.
  void ReadProgress(uint64_t& total, uint64_t& done) {
    // Without an event the caller's values stay as they were.
    if (!HasProgressEvent()) return;
    const std::lock_guard lock(ProgressLock());
    total = m_nTotal;
    done = m_nDone;
  }

 private:
  ComPtr<ISyncPhysicalSystem> m_spStorage;
  int32_t m_bApply;
  bool m_bChangesAtClose;
  // Guarded by the progress lock.
  uint64_t m_nTotal = 0;
  uint64_t m_nDone = 0;
  // The highest percent signalled so far; a report has to exceed it to pass.
  uint32_t m_nPercent = 0;
};

// Defined here because it needs the complete task class. A null counter is read as 0.
HRESULT CCloseProgressSink::OnProgressEvent(const uint64_t* total, const uint64_t* done) {
  return m_Task.OnBackendProgress(total ? *total : 0, done ? *done : 0);
}

}  // namespace

void CSlnCreateSession::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnCreateSession::StartDoingImpl";
  if (!BeginRun()) return;
  CPathBase* root = RootDefinitionOf(m_spRootPathDefinition);
  std::string rootText;
  // An empty display text is treated like a missing root: the error is reported and no task
  // starts.
  if (!root || !root->GetDisplayString(rootText) || rootText.empty()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  SetActivityMessage(GetLocText1(CID("msg_reading_drive_info"), rootText));
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  const CAssociationSettings* settings = job.Peek() ? job.Peek()->Settings() : nullptr;
  if (!settings) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  auto task = std::make_unique<COpenSessionTask>();
  // Empty on a first attempt or after MarkItemError, and the task then builds a storage.
  task->m_spStorage = m_spPhysicalSystem;
  bool resolved = false;
  {
    // A root that cannot be resolved is the opening's failure, for the rules
    // to handle, not this call's.
    ScopedErrorContext resolving;
    // Both are required: the call returns true and it left no error in the scoped context.
    resolved = SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(
                   root, &task->m_nExplicitType, task->m_Legs) &&
               !resolving.HasError();
  }
  // The settings are copied here, before the task starts, so the worker does not read the job's
  // option nodes.
  if (resolved) {
    task->m_JobId = job.Peek()->JobID();
    task->m_bSecurityLayer = root->IsSecurityLayerOn() ? 1 : 0;
    task->m_bKeepSecurity = OptionValue(settings->ntfs_attribute_state);
    task->m_bLockedFiles = OptionValue(settings->vss_support_state);
    // With the session lock off both intervals stay 0, and AddSessionAttributes then writes
    // neither.
    if (OptionValue(settings->using_session_lock)) {
      task->m_nLockCheckInterval = OptionValue(settings->check_timeout_lock);
      task->m_nLockMaxInterval = OptionValue(settings->max_timeout_lock);
    }
  } else {
    // The task still runs, so that the failure reaches the job's rules.
    qv::ReportSyncError(kRootNotResolved, nullptr, "CSlnCreateSession::InitializeTask");
    task->SetResult(kRootNotResolved);
  }
  RunThreadTask(std::move(task));
}

void CSlnCreateSession::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<COpenSessionTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnCreateSession::OnAfterThreadTaskFinishedImpl");
    return;
  }
  // Taken back before the result is examined: after a failure the storage is needed for the next
  // attempt, and HandleOpeningFailure asks it for its type.
  m_spPhysicalSystem = task->m_spStorage;
  m_spRootCharacteristics = task->m_spRoot;
  m_spSessionInfo = task->m_spInformation;
  m_bSecurityLayer = task->m_bSecurityLayer;
  m_bCredentialsUpdated = 0;
  const HRESULT result = task->Result();
  if (!qv::Failed(result)) {
    // Refreshed tokens are a success with a code of its own, which sets the flag for the owner and
    // adds no warning line.
    if (result == qv::kSyncTokensRefreshed)
      m_bCredentialsUpdated = 1;
    else
      qv::AddStorageWarningLine(*this, *task);
    AddSessionOpenedLine();
    SetCurrentState(kOperationDone);
    return;
  }
  // The text is replaced first because HandleOpeningFailure works on this same task.
  if (result == qv::kSyncAuthenticationFailed)
    task->ReplaceMessage(GetLocText(CID("msg_auth_failed")));
  HandleOpeningFailure(*task);
}

void CSlnCreateSession::HandleOpeningFailure(const CBackgroundTask& task) {
  int32_t mode = 0;
  // Without a rule the user is asked with Retry only, rather than the opening
  // waiting for the job's stop.
  if (!GetErrorHandlingMode(task, mode) || mode != kHandlingSkip) {
    const HRESULT result = task.Result();
    // The storage type, the facility and the low 16 bits must all match. A result of 0x8004A203,
    // for example, has the facility ITF (4) and the code 0xA203.
    const bool refusedEdition =
        qv::GetEffectiveExplicitType(m_spPhysicalSystem.Get()) == kBackupServiceType &&
        qv::FacilityOf(result) == qv::kFacilityItf &&
        (static_cast<uint32_t>(result) & 0xFFFF) == kServiceRefusesEdition;
    HandleOperationError(task, refusedEdition ? 0 : 1);
    return;
  }
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (job.Peek() && job.Peek()->GetSuperTreeCount() <= 2) {
    // The question follows only when the error message could be added.
    if (AddOperationErrorMessage(task)) QuestionMessageBox(kAnswerRetry);
    return;
  }
  // Reached with three or more folders: leaving one of three out still leaves two to synchronise.
  ApplyErrorHandlingMode(task, kHandlingSkip, 1);
}

void CSlnCreateSession::AddSessionOpenedLine() {
  // Tested here because GetSyncItemDefinition would report a general error for a missing root.
  if (!m_spRootPathDefinition) return;
  const std::string item = GetSyncItemDefinition();
  if (item.empty()) return;
  std::string information;
  // Unreadable session information is no failure; the line is then written without it.
  if (m_spSessionInfo && qv::Failed(qv::GetStringAttributeText(m_spSessionInfo.Get(), information)))
    information.clear();
  AddUserMessageLine(information.empty()
                         ? GetLocText1(CID("log_session_opened"), item)
                         : GetLocText2(CID("log_info_session_opened"), item, information),
                     kSeverityOperationActivity);
}

void CSlnCreateSession::AssociationStopped() {
  auto* task = ThreadTaskBodyAs<COpenSessionTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnCreateSession::AssociationStopped");
    return;
  }
  m_spPhysicalSystem = task->m_spStorage;
  m_spRootCharacteristics = task->m_spRoot;
  // Runs after the storage was taken from the task, because MarkItemError empties
  // m_spPhysicalSystem. In the other order the failed storage would come back.
  if (qv::Failed(task->Result())) MarkItemError();
  SetCurrentState(kOperationDone);
}

std::string CSlnCreateSession::GetErrorDescription() {
  return GetLocText1(CID("msg_err_open_session"), GetSyncItemDefinition());
}

std::string CSlnCreateSession::GetSyncItemDefinition() {
  CPathBase* root = RootDefinitionOf(m_spRootPathDefinition);
  std::string text;
  if (!root || !root->GetDisplayString(text)) {
    QV_GENERAL_ERROR("CSlnCreateSession::GetSyncItemDefinition");
    return {};
  }
  return text;
}

bool CSlnCreateSession::MarkItemError() {
  // Under a parent of another class there is no document to tell, and the failure is still counted
  // below.
  if (auto* tree = dynamic_cast<CSlnConcreteItem*>(Parent())) {
    if (const CTTPtr<CSyncTreeDoc> document = tree->GetTreeDoc(); document.Peek())
      document.Peek()->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  }
  // A folder left out by its error is an error of the run, which the others
  // go on without: the summary counts it and the run fails. The root item
  // itself is not marked, or the other folders would not be synchronised.
  if (const CIPtr<qv::IItemNode> root = FindAncestorItem(); root.Peek())
    qv::run::CountFailedItem(*root.Peek());
  m_bSucceeded = 0;
  // With the storage dropped, a later opening starts from a new backend.
  m_spPhysicalSystem = nullptr;
  return true;
}

void CSlnCreateSession::DeactivateSolution() {
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_spRootPathDefinition.Release();
}

CPathBase* CSlnCreateSession::AccountLocation() const {
  return PathOf(DaValue(m_spRootPathDefinition));
}

void CSlnCloseSession::StartDoingImpl() {
  // The error and question of an earlier attempt go before the new one starts.
  m_StdErrorPtr.Release();
  DropQuestion();
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR("CSlnCloseSession::StartDoingImpl");
    return;
  }
  // Asked once, so the message, the task's sink and the counting on a skip follow the same answer.
  const bool changesAtClose = qv::OnlyRecordsChanges(m_spPhysicalSystem.Get());
  const std::string root = GetSyncItemDefinition();
  // While an error is pending, the activity message is left alone.
  if (!HasPendingError())
    SetActivityMessage(GetLocText1(
        CID(changesAtClose ? "msg_applying_changes_drive" : "msg_flushing_drive"), root));
  // A share of 0 means not fixed yet; CountProgress or RestOfShare sets it on first use.
  m_nProgressTotal = 0;
  m_nProgressDone = 0;
  m_nProgressShare = 0;
  m_nProgressCounted = 0;
  // A skipped close of recorded changes still completes the job's progress.
  m_bCountProgressOnSkip = changesAtClose ? 1 : 0;
  RunThreadTask(
      std::make_unique<CCloseSessionTask>(m_spPhysicalSystem, m_bApplyChanges, changesAtClose));
}

void CSlnCloseSession::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  auto* task = ThreadTaskBodyAs<CCloseSessionTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnCloseSession::MOnWin32ObjectSignaled");
    return;
  }
  // Starts from the last known values: if ReadProgress changes nothing, CountProgress sees no
  // advance and adds nothing.
  uint64_t total = m_nProgressTotal, done = m_nProgressDone;
  task->ReadProgress(total, done);
  CountProgress(total, done);
}

void CSlnCloseSession::CountProgress(uint64_t total, uint64_t done) {
  // Read before the member is overwritten, since the advance is counted from it.
  const uint64_t previous = m_nProgressDone;
  m_nProgressTotal = total;
  m_nProgressDone = done;
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!job.Peek()) return;
  if (m_nProgressShare == 0) m_nProgressShare = job.Peek()->GetAverageRemainingPerTree();
  // Keeps out a division by zero and a backward step, which would wrap in the unsigned
  // subtraction.
  if (total == 0 || done <= previous) return;
  // Wide: bytes times share can pass 64 bits.
  const auto bytes = static_cast<uint64_t>(static_cast<unsigned __int128>(done - previous) *
                                           m_nProgressShare / total);
  // Each step rounds down, and RestOfShare makes up the difference. With a share of 1000 and a
  // total of 3, three single steps add 333 each, which makes 999 and leaves a rest of 1.
  m_nProgressCounted += bytes;
  AddProgressBytes(bytes);
}

uint64_t CSlnCloseSession::RestOfShare() {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (m_nProgressShare == 0 && job.Peek())
    m_nProgressShare = job.Peek()->GetAverageRemainingPerTree();
  // The comparison keeps the unsigned subtraction from wrapping. Without a job an unset share
  // stays 0, and so does the rest.
  return m_nProgressShare > m_nProgressCounted ? m_nProgressShare - m_nProgressCounted : 0;
}

void CSlnCloseSession::OnAfterThreadTaskFinishedImpl() {
  m_nProgressDone = 0;
  const CBackgroundTask* task = ThreadTaskBody();
  if (qv::OnlyRecordsChanges(m_spPhysicalSystem.Get())) {
    if (!task) {
      QV_GENERAL_ERROR("CSlnCloseSession::OnAfterThreadTaskFinishedImpl");
      return;
    }
    // On a failure the counted bytes stay as they are, so GetProgressSize can still tell what a
    // skip owes.
    if (qv::Failed(task->Result())) {
      HandleOperationError(*task, 1);
      return;
    }
    // What the storage did not report of its share still counts once it is done.
    const uint64_t rest = RestOfShare();
    // Marks the whole share as counted, so that a later call of RestOfShare gives 0.
    m_nProgressCounted += rest;
    AddProgressBytes(rest);
  }
  // A storage that took every change at once loses nothing by a failing close.
  SetCurrentState(kOperationDone);
}

// A skipped close owes the job what it has not counted of its share, so that
// the run still ends at its total.
uint64_t CSlnCloseSession::GetProgressSize() { return RestOfShare(); }

std::string CSlnCloseSession::GetErrorDescription() {
  return GetLocText1(CID("msg_err_close_session"), GetSyncItemDefinition());
}

std::string CSlnCloseSession::GetSyncItemDefinition() {
  std::string text;
  // The text comes from the storage itself, as this operation holds no root definition.
  if (!m_spPhysicalSystem || !qv::GetRootPathDisplayText(m_spPhysicalSystem.Get(), text)) {
    QV_GENERAL_ERROR("CSlnCloseSession::GetSyncItemDefinition");
    return {};
  }
  return text;
}
