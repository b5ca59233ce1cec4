/*
 * Runs one get or one remove of metadata chunks on a background task and brings the outcome back
 * into the operation. StartDoingImpl hands the task its own storage pointer, cache folder, names
 * and document, and Run works on those alone. OnAfterThreadTaskFinishedImpl then takes the names
 * out or lets the document go. m_bGetChunks chooses the task, the texts and the path shown, so it
 * must keep its value from the start to the end of a run.
 */
#include "engine/operations/MetadataChunkOperation.h"

#include <memory>

#include "engine/chunks/ChunkRecord.h"
#include "engine/chunks/ChunkTransfers.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "engine/operations/SyncBufferValue.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"

QV_REGISTER_CLASS(CSlnManageMetadataChunks)

namespace {

using qv::ComPtr;

// The storage, the cache folder and the names of one get or remove.
class CChunksTask : public CBackgroundTask {
 public:
  CChunksTask(ComPtr<qv::ISyncPhysicalSystem> storage, std::string cacheFolder,
              std::vector<std::string> names)
      : m_spStorage(std::move(storage)),
        m_StrCacheFolder(std::move(cacheFolder)),
        m_lNames(std::move(names)) {}

  // Given by reference so that a finished get can move the list into the operation instead of
  // copying it.
  std::vector<std::string>& Names() { return m_lNames; }

 protected:
  ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  std::string m_StrCacheFolder;
  std::vector<std::string> m_lNames;
};

class CGetChunksTask final : public CChunksTask {
 public:
  using CChunksTask::CChunksTask;
  void Run() override {
    qv::SetItemTaskResult(*this,
                          qv::FetchMetadataChunks(m_spStorage.Get(), m_StrCacheFolder, m_lNames));
  }
};

class CRemoveChunksTask final : public CChunksTask {
 public:
  CRemoveChunksTask(ComPtr<qv::ISyncPhysicalSystem> storage, std::string cacheFolder,
                    std::vector<std::string> names, ComPtr<qv::ISyncBuffer> document)
      : CChunksTask(std::move(storage), std::move(cacheFolder), std::move(names)),
        m_spDocument(std::move(document)) {}
  void Run() override {
    qv::SetItemTaskResult(
        *this, qv::WriteMetadataAndRemoveChunks(m_spStorage.Get(), m_spDocument.Get(), m_lNames,
                                                m_StrCacheFolder));
  }
  // Once written, the document goes.
  void ReleaseDocument() { m_spDocument.Reset(); }

 private:
  ComPtr<qv::ISyncBuffer> m_spDocument;
};

}  // namespace

bool CSlnManageMetadataChunks::IsChunkFileName(std::string_view name) {
  return qv::IsChunkName(name);
}

void CSlnManageMetadataChunks::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnManageMetadataChunks::StartDoingImpl";
  // When BeginRun refuses, the start ends before a task or an activity text is made.
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Without an item text the activity line stays as it was, and the work starts all the same.
  if (const std::string item = GetSyncItemDefinition(); !item.empty())
    SetActivityMessage(GetLocText1(
        CID(m_bGetChunks ? "msg_getting_metadata_chunks" : "msg_removing_metadata_chunks"), item));
  if (m_bGetChunks) {
    // The list starts empty because the get fills it; names left from an earlier run are not
    // passed on.
    RunThreadTask(std::make_unique<CGetChunksTask>(m_spPhysicalSystem, m_StrCacheFolder,
                                                   std::vector<std::string>()));
    return;
  }
  // m_DaData is nulled only after a successful remove, so a retry that comes through here again
  // still finds the document.
  const ComPtr<qv::ISyncBuffer> document = SyncBufferOf(m_DaData);
  if (!document) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The names are copied, not moved: m_lChunkNames has to stay whole for a retry.
  RunThreadTask(std::make_unique<CRemoveChunksTask>(m_spPhysicalSystem, m_StrCacheFolder,
                                                    m_lChunkNames, document));
}

void CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl() {
  // The cast to the shared base serves both modes, and gives null when there is no task body.
  auto* task = dynamic_cast<CChunksTask*>(ThreadTaskBody());
  if (!task) {
    QV_GENERAL_ERROR("CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl");
    return;
  }
  // On failure the names, the document and the state are left alone here, so that a new start has
  // the same input.
  if (!qv::TakeItemTaskResult(*this, *task)) return;
  if (m_bGetChunks) {
    m_lChunkNames = std::move(task->Names());
  } else {
    // A written document is not needed again: no retry follows a success.
    if (auto* removal = dynamic_cast<CRemoveChunksTask*>(task)) removal->ReleaseDocument();
    m_DaData.SetNull();
  }
  SetCurrentState(kOperationDone);
}

bool CSlnManageMetadataChunks::GetActionDoneLogMessage(std::string& text) {
  // A failed get or remove is no action done; its error follows instead.
  const CBackgroundTask* task = ThreadTaskBody();
  // The text is refused once the state is done, so it can be had only before that change.
  if (m_CurrentState == kOperationDone || (task && qv::Failed(task->Result()))) return false;
  const std::string item = GetSyncItemDefinition();
  if (item.empty()) return false;
  text = GetLocText1(
      CID(m_bGetChunks ? "msg_metadata_chunks_gotten" : "msg_metadata_chunks_removed"), item);
  return true;
}

std::string CSlnManageMetadataChunks::GetErrorDescription() {
  return GetLocText1(CID("msg_err_proc_metadata"), GetSyncItemDefinition());
}

std::string CSlnManageMetadataChunks::GetSyncItemDefinition() {
  ComPtr<qv::ISyncPathAttribute> path;
  std::string text;
  // A missing storage, a failed call, a null path and a path without readable text all give the
  // empty string, which the activity line and the log message take as nothing to show.
  if (!m_spPhysicalSystem ||
      qv::Failed(m_spPhysicalSystem->GetSpecialPath(
          m_bGetChunks ? qv::kSpecialPathRoot : qv::kSpecialPathMetadataFile, path.Out())) ||
      !path || !qv::GetHumanReadablePathText(m_spPhysicalSystem.Get(), path.Get(), text))
    return {};
  return text;
}

void CSlnManageMetadataChunks::AddErrorPositionMessageToCtx(CStdError*) {}
