/*
 * Copies one item from a source storage to a destination storage on a background thread and
 * reports the progress to the job in bytes. Initialize must come first, as it collects both items,
 * their storages and paths and the source's size; StartDoingImpl builds a CCopyTask from them. The
 * task may upload a waiting chunk and remove a folder in the way before it copies.
 * OnAfterThreadTaskFinishedImpl then passes on the chunk and settles a failure, a lost source or a
 * success. The path texts are cached because a finished copy gives up its paths.
 */
#include "engine/operations/CopyOperation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "engine/chunks/ChunkTransfers.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "engine/operations/ItemProgressSink.h"
#include "engine/operations/OperationTree.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/GeneralError.h"
#include "platform/DurableBatch.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"

QV_REGISTER_CLASS(CSlnCopyItem)
QV_REGISTER_METHOD(CSlnCopyItem, OnWin32ObjectSignaled)

namespace {

// The online backup service refuses a copy for a reason of its own; the
// error rules then offer that service's own answer.
constexpr uint32_t kServiceRefusal = 0xA201;
// Destination texts this long are beyond what many file systems take.
constexpr size_t kLongPathCharacters = 260;

// Holds its own references to the storages, paths and characteristics, so Run does not reach back
// into the operation or its items. The public fields carry the outcome to
// OnAfterThreadTaskFinishedImpl.
class CCopyTask final : public CBackgroundTask, public qv::IItemProgressTarget {
 public:
  CCopyTask(qv::ComPtr<qv::ISyncPhysicalSystem> destination,
            qv::ComPtr<qv::ISyncPathAttribute> destinationPath,
            qv::ComPtr<qv::ISyncPhysicalSystem> source,
            qv::ComPtr<qv::ISyncPathAttribute> sourcePath,
            qv::ComPtr<qv::ISyncItemCharacteristics> sourceCharacteristics,
            qv::ComPtr<CIncrementalChunkHolder> chunkWriter, bool folderInTheWay)
      : m_spChunkWriter(std::move(chunkWriter)),
        m_spDestination(std::move(destination)),
        m_spDestinationPath(std::move(destinationPath)),
        m_spSource(std::move(source)),
        m_spSourcePath(std::move(sourcePath)),
        m_spSourceCharacteristics(std::move(sourceCharacteristics)),
        m_bFolderInTheWay(folderInTheWay) {}

  int WantsProgressEvent() override { return 1; }
  // Only the copy itself is aimed at the batch: a chunk riding on it is put
  // as before, and it records only copies already settled.
  bool JoinsDurableBatch() const override { return true; }

  // Works in a fixed order: chunk, folder, copy. A chunk that is not uploaded leaves the result
  // alone, while a folder that cannot be removed ends the run before the copy is tried.
  void Run() override {
    // The due chunk rides on this copy; when it cannot go, it stays due.
    if (m_spChunkWriter)
      m_StrUploadedChunk = qv::UploadLocalChunk(m_spDestination.Get(), m_spChunkWriter.Get());
    // No storage copies a file over a folder, not even an empty one, and the
    // plan starts such a copy only once the folder's items were deleted. The
    // folder goes here, on the thread that has the storage's session, never
    // on the one that planned it. An empty folder holds no data, so it goes
    // without a version; one that is not empty after all stays, and the copy
    // fails.
    if (m_bFolderInTheWay) {
      const qv::HRESULT removed = m_spDestination->DeleteCollection(m_spDestinationPath.Get());
      if (qv::Failed(removed)) {
        qv::SetItemTaskResult(*this, removed);
        return;
      }
      // Noted before the copy is tried, so that the operation learns the folder is gone even when
      // the copy then fails.
      m_bFolderRemoved = true;
    }
    qv::HRESULT result;
    {
      std::optional<qv::ScopedProgressSubscription> progress;
      if (!qv::OnlyRecordsChanges(m_spDestination.Get()))
        progress.emplace(m_spDestination.Get(), *this);
      // Set up only after the chunk and the folder were dealt with, and dropped with the block, so
      // neither of those two calls runs under it.
      const qv::DurableBatch::Aim aim(m_spDestination.Get());
      result = m_spDestination->CopyItem(m_spDestinationPath.Get(), m_spSource.Get(),
                                         m_spSourcePath.Get(), m_spSourceCharacteristics.Get(),
                                         m_spCreated.Out());
    }
    qv::DurableBatch* batch = qv::DurableBatch::OnThisThread();
    // This value is not an outcome yet. The batch calls back with the settled result, and only
    // then is the task's result set, so the task must stay alive until that call. Without a batch
    // on this thread the value is set as it came.
    if (result == qv::kLeftToDurableBatch && batch) {
      batch->ReportLast([this](qv::HRESULT settled) { qv::SetItemTaskResult(*this, settled); });
      return;
    }
    qv::SetItemTaskResult(*this, result);
  }

  int32_t OnStorageProgress(uint64_t total, uint64_t done) override {
    if (IsCancelled()) return 1;
    // Here the done value is a byte count and the percent is worked out from it; the operation
    // reads the bytes through DoneBytes.
    m_Progress.Publish(qv::WholePercent(total, done), done);
    return 0;
  }

  uint64_t DoneBytes() const { return m_Progress.Done(); }

  qv::ComPtr<CIncrementalChunkHolder> m_spChunkWriter;
  std::string m_StrUploadedChunk;
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spCreated;
  bool m_bFolderRemoved = false;  // the folder in the way went, whatever became of the copy

 private:
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spDestination;
  qv::ComPtr<qv::ISyncPathAttribute> m_spDestinationPath;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spSource;
  qv::ComPtr<qv::ISyncPathAttribute> m_spSourcePath;
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spSourceCharacteristics;
  bool m_bFolderInTheWay;
  qv::TaskProgressShare m_Progress{*this};
};

// Counts the characters of a UTF-8 text, not its bytes, by skipping continuation bytes, whose top
// two bits are 10. The two bytes C3 A9 count as one: C3 masks to C0 and is counted, A9 masks to 80
// and is not.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (const char byte : text)
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  return count;
}

// Gives an empty text when the path has no readable form, which the callers take as "not known".
std::string PathTextOf(qv::ISyncPhysicalSystem* storage, qv::ISyncPathAttribute* path) {
  std::string text;
  if (!qv::GetHumanReadablePathText(storage, path, text)) return {};
  return text;
}

}  // namespace

// Clears the progress and the cached texts first, so that nothing of an earlier pair of items
// shows up for this one. A false return can leave some members already set, so the operation must
// not be started after it.
bool CSlnCopyItem::Initialize(CSlnConcreteItem* destination, CSlnConcreteItem* source) {
  m_nReportedBytes = 0;
  m_CountedBytes.Reset();
  m_StrSourceText.clear();
  m_StrDestinationText.clear();
  const auto fail = [] {
    QV_GENERAL_ERROR("CSlnCopyItem::Initialize");
    return false;
  };
  if (!destination) return fail();
  m_spDestinationItem = CTTPtr<CSlnConcreteItem>(destination);
  if (!source) return fail();
  m_spSourceItem = CTTPtr<CSlnConcreteItem>(source);
  if (!destination->GetPhysicalSystem(m_spDestinationPhysicalSystem) ||
      !m_spDestinationPhysicalSystem || !source->GetPhysicalSystem(m_spSourcePhysicalSystem) ||
      !m_spSourcePhysicalSystem)
    return fail();
  if (!destination->GetItemLocation(m_spDestinationPath) || !m_spDestinationPath ||
      !source->GetItemLocation(m_spSourcePath) || !m_spSourcePath)
    return fail();
  CSyncItemBaseCharacteristics* state = source->m_SyncItemCharacteristicsPtr.Peek();
  if (!state) return fail();
  // The size comes from the state the source item already has; the storage is not asked again.
  m_nDataSize = state->GetFileSize();
  SetPhysicalSystem(m_spDestinationPhysicalSystem);
  // Decided by the destination storage. When set, OnAfterThreadTaskFinishedImpl and FinishLostItem
  // count the bytes that the progress events left open.
  m_bCountProgressOnSkip = qv::AcceptanceChangesPolicyOf(m_spDestinationPhysicalSystem.Get());
  return true;
}

// Drops the cached texts along with the paths, unlike ReleasePathsOfFinishedCopy, which keeps
// them. StartDoingImpl needs these pointers, so they must be filled again before another run.
void CSlnCopyItem::DeactivateSolution() {
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_spDestinationPhysicalSystem.Reset();
  m_spSourcePhysicalSystem.Reset();
  m_spDestinationPath.Reset();
  m_spSourcePath.Reset();
  m_StrSourceText.clear();
  m_StrDestinationText.clear();
}

void CSlnCopyItem::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnCopyItem::StartDoingImpl";
  if (!BeginRun()) return;
  CSlnConcreteItem* source = m_spSourceItem.Peek();
  CSlnConcreteItem* destination = m_spDestinationItem.Peek();
  CSyncItemBaseCharacteristics* state =
      source ? source->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  qv::ComPtr<qv::ISyncItemCharacteristics> characteristics;
  if (!state || !destination ||
      !state->CreateMixedDataCharacteristics(m_spSourcePhysicalSystem.Get(), m_spSourcePath.Get(),
                                             characteristics) ||
      !characteristics) {
    // CreateMixedDataCharacteristics may have reported its own error; the general one only fills
    // in when nothing is pending.
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  const CTTPtr<CSlnConcreteItem> tree = destination->GetConcreteTree();
  if (!tree.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // A tree without this interface still gets its copy, only without a chunk holder.
  auto* concreteTree = dynamic_cast<qv::IOperationTree*>(tree.Peek());
  // Building this message also fills the cached path texts, if they are still empty, while the
  // paths are held.
  SetActivityMessage(
      GetLocText2(qv::ItemTextKey(m_spDestinationPhysicalSystem.Get(), CID("msg_copying_file"),
                                  CID("msg_mark_copying_file")),
                  GetSyncItemDefinition(), GetDestinationDefinition()));
  if (HasPendingError()) return;
  // A retry reads its events from zero again, while m_CountedBytes is left as it is, with what the
  // job was already given.
  m_nReportedBytes = 0;
  CSyncItemBaseCharacteristics* replaced = destination->m_SyncItemCharacteristicsPtr.Peek();
  // Judged by the destination's last known state, not by a look at the storage. No state or a
  // missing item means nothing is in the way. After a failed copy that did remove the folder, the
  // state was set to missing, so a retry gets false here and does not try to delete it again.
  const bool folderInTheWay =
      replaced && !replaced->IsMissing() && replaced->GetCanHaveChildrenState() != 0;
  RunThreadTask(std::make_unique<CCopyTask>(
      m_spDestinationPhysicalSystem, m_spDestinationPath, m_spSourcePhysicalSystem, m_spSourcePath,
      characteristics, concreteTree ? concreteTree->IncrementalChunkHolder() : nullptr,
      folderInTheWay));
}

std::string CSlnCopyItem::GetStatusText() { return qv::ItemStatusText(*this, CID("str_modified")); }

uint64_t CSlnCopyItem::GetProgressSize() {
  const uint64_t planned = PlannedBytes();
  return m_CountedBytes.LeftOf(planned);
}

int32_t CSlnCopyItem::GetDataSize(uint64_t& size) {
  return qv::TransferredSizeOf(m_spSourceItem.Peek(), "CSlnCopyItem::GetDataSize", size);
}

void CSlnCopyItem::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  const CCopyTask* task = ThreadTaskBodyAs<CCopyTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnCopyItem::MOnWin32ObjectSignaled");
    return;
  }
  // Limited to the plan, so a storage that reports more than was planned cannot push the job past
  // its total: with 1,000 bytes planned, a report of 1,200 counts as 1,000.
  const uint64_t done = std::min(task->DoneBytes(), PlannedBytes());
  // Events that bring no growth are dropped, so the count handed on never goes back within a run.
  if (done <= m_nReportedBytes) return;
  m_nReportedBytes = done;
  m_CountedBytes.CountUpTo(*this, done);
}

// The order matters: the uploaded chunk is handed over before the result is looked at, the
// destination gets its new state before it is cached or counted, and the done state comes after
// the last step that can fail.
void CSlnCopyItem::OnAfterThreadTaskFinishedImpl() {
  constexpr const char* kPlace = "CSlnCopyItem::OnAfterThreadTaskFinishedImpl";
  auto* task = ThreadTaskBodyAs<CCopyTask>();
  CSlnConcreteItem* destination = m_spDestinationItem.Peek();
  const CTTPtr<CSlnConcreteItem> tree =
      destination ? destination->GetConcreteTree() : CTTPtr<CSlnConcreteItem>();
  // A tree can only come from a destination, so past this check the destination is not null
  // either.
  if (!task || !tree.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  auto* concreteTree = dynamic_cast<qv::IOperationTree*>(tree.Peek());
  // Whatever became of the copy, the chunk it took is on the storage.
  if (!task->m_StrUploadedChunk.empty() && concreteTree)
    concreteTree->TakeUploadedChunk(task->m_StrUploadedChunk);

  const qv::HRESULT result = task->Result();
  if (qv::Failed(result)) {
    // A retry of a copy whose folder in the way went only copies.
    if (CSyncItemBaseCharacteristics* replaced = destination->m_SyncItemCharacteristicsPtr.Peek();
        task->m_bFolderRemoved && replaced)
      replaced->SetMissing();
    // Codes of the ITF facility mean different things for different interfaces, so the low 16 bits
    // alone prove nothing; the storage type and the facility must match too. For example,
    // 0x8004A201 has facility 4, which is ITF, and low bits 0xA201.
    const bool serviceRefusal = qv::GetEffectiveExplicitType(m_spDestinationPhysicalSystem.Get()) ==
                                    qv::storage_type::kTolbrane &&
                                qv::FacilityOf(result) == qv::kFacilityItf &&
                                (static_cast<uint32_t>(result) & 0xFFFF) == kServiceRefusal;
    m_nReportedBytes = 0;
    // A source that is gone by now is not asked about as an error; the operation ends as done,
    // with a message.
    if (result == qv::kSyncSourceItemLost) {
      FinishLostItem(*task);
      return;
    }
    HandleOperationError(*task, serviceRefusal ? 0 : 1);
    return;
  }
  if (!qv::AddStorageWarningLine(*this, *task)) return;
  // The last test also covers the CountCopiedFile call further down, which uses the new state
  // without checking it again.
  if (!task->m_spCreated || !destination->CreateSyncItemCharacteristics(task->m_spCreated.Get()) ||
      !destination->m_SyncItemCharacteristicsPtr.Peek()) {
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Follows CreateSyncItemCharacteristics because the destination is handed over with its new
  // state. It depends on the task having had a chunk holder, not on whether a chunk was uploaded
  // in this run.
  if (task->m_spChunkWriter && concreteTree)
    concreteTree->AddCharacteristicsToCacheMetadataChunk(*destination);
  if (HasPendingError()) return;
  // What the events did not report yet is counted now, so that the job's
  // done bytes reach its planned total.
  if (m_bCountProgressOnSkip) m_CountedBytes.CountUpTo(*this, PlannedBytes());
  // Counts the size the destination has after the copy, not the size planned from the source.
  qv::run::CountCopiedFile(GetAssocSync().Peek(),
                           destination->m_SyncItemCharacteristicsPtr.Peek()->GetFileSize());
  SetCurrentState(kOperationDone);
  ReleasePathsOfFinishedCopy();
}

void CSlnCopyItem::ReleasePathsOfFinishedCopy() {
  // A finished copy is never run again (a plan that changes makes new
  // actions), and it stays in the plan to the end of the run: its two paths
  // would be held for every copied file. The texts of both stay.
  GetSyncItemDefinition();
  // Both definitions are asked for only to fill the cached texts while the paths still exist.
  // GetActionDoneLogMessage needs them later and gives no line when either is empty.
  GetDestinationDefinition();
  m_spDestinationPath.Reset();
  m_spSourcePath.Reset();
}

void CSlnCopyItem::FinishLostItem(const CBackgroundTask& task) {
  CSlnConcreteItem* destination = m_spDestinationItem.Peek();
  CSyncItemBaseCharacteristics* state =
      destination ? destination->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state) {
    QV_GENERAL_ERROR("CSlnConcreteItem::LostItem");
    return;
  }
  // The loss is recorded on the destination's state; the source item is left untouched.
  state->SetLost();
  // If the message cannot be added, the operation is not marked as done and the open bytes stay
  // uncounted.
  if (!AddUserMessageLine(GetLocText1(CID("msg_item_lost"), task.Message()), kSeverityActionDone))
    return;
  if (m_bCountProgressOnSkip) m_CountedBytes.CountUpTo(*this, PlannedBytes());
  SetCurrentState(kOperationDone);
}

bool CSlnCopyItem::GetActionDoneLogMessage(std::string& text) {
  const CBackgroundTask* task = ThreadTaskBody();
  // Only a finished copy that did not fail gets a log line.
  if (!task || qv::Failed(task->Result())) return false;
  const std::string source = GetSyncItemDefinition();
  const std::string destination = GetDestinationDefinition();
  if (source.empty() || destination.empty()) return false;
  text = GetLocText2(qv::ItemTextKey(m_spDestinationPhysicalSystem.Get(), CID("log_copied"),
                                     CID("log_mark_copied")),
                     source, destination);
  return true;
}

std::string CSlnCopyItem::GetErrorDescription() {
  const std::string source = GetSyncItemDefinition();
  const std::string destination = GetDestinationDefinition();
  // Asked first, so a storage that only records changes gets its own text whatever the length of
  // the path.
  if (qv::OnlyRecordsChanges(m_spDestinationPhysicalSystem.Get()))
    return GetLocText2(CID("msg_err_mark_copy"), source, destination);
  // Measured in characters: 259 still gives the general copy error, 260 gives the path reason. A
  // text of 200 two-byte characters takes 400 bytes but stays below the limit.
  if (CharacterCount(destination) >= kLongPathCharacters)
    return GetLocText1(CID("msg_err_reason_path_too_long"), "");
  return GetLocText2(CID("msg_err_copy"), source, destination);
}

// Built on first use and then kept. An empty text also stands for "not built yet", so a path that
// gave none is asked again on the next call.
std::string CSlnCopyItem::GetSyncItemDefinition() {
  if (m_StrSourceText.empty())
    m_StrSourceText = PathTextOf(m_spSourcePhysicalSystem.Get(), m_spSourcePath.Get());
  return m_StrSourceText;
}

std::string CSlnCopyItem::GetDestinationDefinition() {
  if (m_StrDestinationText.empty())
    m_StrDestinationText = PathTextOf(m_spDestinationPhysicalSystem.Get(), m_spDestinationPath.Get());
  return m_StrDestinationText;
}
