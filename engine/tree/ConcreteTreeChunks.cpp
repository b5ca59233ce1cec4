// The tree's metadata chunk cache: the local file the copies into the tree
// append to, and the folding of chunk records into the stored metadata.
#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkCombine.h"
#include "engine/chunks/ChunkFileReader.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/concrete/CopiedItem.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"
#include "platform/Paths.h"

// The folder is found by the super tree's id. Both failures, no super tree and no cache folder of
// the user, are reported and give an empty string, so a caller that reads or deletes the folder
// has to test for empty first.
std::string CSlnConcreteTree::GetMetadataChunkCacheFolder() {
  const CTTPtr<CSyncSuperTreeDoc> superTree = GetSuperTree();
  if (!superTree.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::GetMetadataChunkCacheFolder");
    return {};
  }
  const std::string folder = qv::ChunkCacheFolder(superTree.Peek()->m_cidTreeID);
  // Without the user's cache folder nothing is cached: a relative path would
  // put the cache wherever the program happens to run.
  if (folder.empty()) QV_GENERAL_ERROR("CSlnConcreteTree::GetMetadataChunkCacheFolder");
  return folder;
}

void CSlnConcreteTree::AddCharacteristicsToCacheMetadataChunk(CSlnConcreteItem& item) {
  const CIPtr<qv::ICopiedItem> controller = item.GetItem();
  if (!item.m_SyncItemCharacteristicsPtr.Peek() || !controller.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::AddCharacteristicsToCacheMetadataChunk");
    return;
  }
  // From the item up to the root's child; the root has no key in the record.
  std::vector<CID> path;
  // Walking up and inserting at the front puts the root's child first: for a/b/c below the root
  // the keys are those of a, b and c. The root itself gives an empty path, which the overload
  // below refuses with an error.
  for (CIPtr<qv::ICopiedItem> at = controller; at.Peek() && !at.Peek()->IsRootItem();
       at = at.Peek()->CopiedParent())
    path.insert(path.begin(), at.Peek()->ItemKey());
  AddCharacteristicsToCacheMetadataChunk(path, item.m_SyncItemCharacteristicsPtr.Peek());
}

// The record holds the keys and the two write times. The file size is not part of it and counts
// only towards the next upload.
void CSlnConcreteTree::AddCharacteristicsToCacheMetadataChunk(const std::vector<CID>& path,
                                                              CSyncItemBaseCharacteristics* state) {
  constexpr const char* kPlace = "CSlnConcreteTree::AddCharacteristicsToCacheMetadataChunk";
  if (path.empty() || !state) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  qv::ChunkRecord record;
  record.keys = path;
  record.lastWrite = state->GetFiletimeLastWrite();
  uint64_t alternative = 0;
  record.altLastWrite =
      state->GetAttributeByID(CID("m_nAltFiletimeLastWrite"), alternative) ? alternative : 0;
  const int64_t size = state->GetFileSize();
  // The size is counted once the record is in the local file; a failed append leaves the counter
  // as it was.
  if (!qv::AppendLocalChunkRecord(GetMetadataChunkCacheFolder(), qv::EncodeChunkRecord(record)))
    return;
  // An unknown size counts as zero. Cast directly, -1 would become the largest unsigned value and
  // pass the threshold at once; sizes of 500, -1 and 300 add up to 800.
  m_nCacheChunkDataSize += size > 0 ? static_cast<uint64_t>(size) : 0;
  if (m_spIncrementalChunkHolder && m_nCacheChunkDataSize > qv::kChunkUploadThreshold)
    m_spIncrementalChunkHolder->RequestUpload();
}

void CSlnConcreteTree::ReadMetadataChunkFile(const std::string& path) {
  qv::ReadChunkFile(
      path, [this](std::span<const uint8_t> record) { CombineMetadataChunkFromBuffer(record); });
}

// Bytes that don't decode as a record are skipped without a report. A missing state class is
// reported, since the states a record adds are made of that class.
void CSlnConcreteTree::CombineMetadataChunkFromBuffer(std::span<const uint8_t> bytes) {
  qv::ChunkRecord record;
  if (!qv::DecodeChunkRecord(bytes, record)) return;
  if (m_cidCharacteristicsClass.IsNull()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::CombineMetadataChunkFromBuffer");
    return;
  }
  if (!m_MetadataPtr.Peek()) return;
  // Cleared before the fold, whatever the record changes, so StatesAsStored then answers false and
  // the finishing run writes the folded state.
  m_bStoredStateAsRead = false;
  qv::CombineChunkRecord(*m_MetadataPtr.Peek(), m_cidCharacteristicsClass, record);
}

// The new name goes to the head of the list, which the final save reads from the tail. The size
// counter starts again from zero for the records that follow.
void CSlnConcreteTree::TakeUploadedChunk(const std::string& name) {
  m_lMetadataChunkNames.push_front(name);
  m_nCacheChunkDataSize = 0;
  if (!m_spIncrementalChunkHolder) return;
  m_spIncrementalChunkHolder->SetUploadRequested(0);
  const std::string local = m_spIncrementalChunkHolder->GetChunkFilePath();
  qv::RemoveUploadedRecords(local, qv::LocalChunkSnapshotPath(local, name));
}
