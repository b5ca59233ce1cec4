/*
 * Folds one chunk record into a metadata document by walking from the root state along the
 * record's keys and making what is missing. Each failure raises a General Error and answers false;
 * states made before it stay in the document. The times are set last, so a walk that fails changes
 * no item's times.
 */
#include "engine/chunks/ChunkCombine.h"

#include "framework/core/ClassRegistry.h"
#include "framework/errors/GeneralError.h"

namespace qv {
namespace {

CTTPtr<CSyncItemBaseCharacteristics> MakeState(const CID& stateClass) {
  // Null as well when the object made is not a CSyncItemBaseCharacteristics; the callers test for
  // it.
  return CTTPtr<CSyncItemBaseCharacteristics>(
      dynamic_cast<CSyncItemBaseCharacteristics*>(CreateObjectByClassKey(stateClass).Get()));
}

}  // namespace

bool CombineChunkRecord(CMetadata& metadata, const CID& stateClass, const ChunkRecord& record) {
  constexpr const char* kPlace = "CSlnConcreteTree::CombineMetadataChunkFromBuffer";
  if (stateClass.IsNull()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  if (!metadata.m_SyncItemCharacteristicsPtr) {
    CTTPtr<CSyncItemBaseCharacteristics> root = MakeState(stateClass);
    if (!root) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    root->MakeFolder();
    metadata.m_SyncItemCharacteristicsPtr = root;
  }
  if (record.keys.empty()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CSyncItemBaseCharacteristics* node = metadata.m_SyncItemCharacteristicsPtr.Peek();
  for (size_t i = 0; i < record.keys.size(); ++i) {
    if (!node->GetOrCreateChildrenMap()) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    CSyncItemBaseCharacteristics* child = node->GetChild(record.keys[i]);
    if (!child) {
      CTTPtr<CSyncItemBaseCharacteristics> made = MakeState(stateClass);
      if (!made) {
        QV_GENERAL_ERROR(kPlace);
        return false;
      }
      // With keys A, B, C the states made for A and B become folders; at C, i + 1 is 3 and it
      // stays a file.
      if (i + 1 < record.keys.size()) made->MakeFolder();
      node->SetChild(record.keys[i], made.Peek());
      child = made.Peek();
    }
    node = child;
  }
  node->SetFiletimes(record.lastWrite, record.altLastWrite);
  return true;
}

}  // namespace qv
