/*
 * Runs a tree's metadata chunk work as a background task: fetch mode copies chunks using the cache
 * folder, remove mode writes the metadata document and removes the named chunks. StartDoingImpl
 * checks the inputs and hands them to the task, Run leaves its result there, and
 * OnAfterThreadTaskFinishedImpl carries result and names back to the operation.
 */
#include "engine/tree/TreeOperations.h"

#include <memory>
#include <utility>

#include "engine/chunks/ChunkTransfers.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "storage/backend/BackendFactory.h"
#include "storage/local/VersionPolicies.h"
#include "storage/values/AttributeHelpers.h"

QV_REGISTER_CLASS(CSlnManageMetadataChunks)

namespace {

using qv::ComPtr;
using qv::HRESULT;
using qv::ISyncPhysicalSystem;

constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFF);

class CMetadataChunksTask final : public CBackgroundTask {
 public:
  CMetadataChunksTask(ComPtr<ISyncPhysicalSystem> storage, int32_t mode, std::string cacheFolder,
                      std::vector<std::string> names, ComPtr<qv::ISyncBuffer> document)
      : m_spStorage(std::move(storage)),
        m_nMode(mode),
        m_StrCacheFolder(std::move(cacheFolder)),
        m_lNames(std::move(names)),
        m_spDocument(std::move(document)) {}
  void Run() override {
    if (m_nMode == CSlnManageMetadataChunks::kFetch)
      SetResult(qv::FetchMetadataChunks(m_spStorage.Get(), m_StrCacheFolder, m_lNames));
    else
      SetResult(qv::WriteMetadataAndRemoveChunks(m_spStorage.Get(), m_spDocument.Get(), m_lNames,
                                                 m_StrCacheFolder));
  }

  std::vector<std::string>& Names() { return m_lNames; }

 private:
  ComPtr<ISyncPhysicalSystem> m_spStorage;
  int32_t m_nMode;
  std::string m_StrCacheFolder;
  std::vector<std::string> m_lNames;
  ComPtr<qv::ISyncBuffer> m_spDocument;
};

}  // namespace

void CSlnManageMetadataChunks::StartDoingImpl() {
  if (!BeginRun()) return;
  // The document is required in remove mode alone, because Run uses it only there.
  if (!m_spPhysicalSystem || (m_nMode == kRemove && !m_spDocument)) {
    QV_GENERAL_ERROR("CSlnManageMetadataChunks::StartDoingImpl");
    return;
  }
  m_lFetchedNames.clear();
  // Fetch starts with an empty list, so names left in m_lChunkNames cannot mix with the fetched
  // ones.
  RunThreadTask(std::make_unique<CMetadataChunksTask>(
      m_spPhysicalSystem, m_nMode, m_StrCacheFolder,
      m_nMode == kRemove ? m_lChunkNames : std::vector<std::string>(), m_spDocument));
}

void CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CMetadataChunksTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl");
    return;
  }
  m_nResult = task->Result();
  if (qv::Failed(m_nResult)) m_bSucceeded = 0;
  // The names are taken without looking at the result, so check m_nResult before treating the list
  // as complete.
  if (m_nMode == kFetch) m_lFetchedNames = std::move(task->Names());
  // Set last, so whoever reacts to the state finds the result and names in place; a failed task
  // ends here too.
  SetCurrentState(kOperationDone);
}

std::string CSlnManageMetadataChunks::GetStatusText() {
  return GetLocText(
      CID(m_nMode == kFetch ? "msg_getting_metadata_chunks" : "msg_removing_metadata_chunks"));
}
