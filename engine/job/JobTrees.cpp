/*
 * Walks a job's folders and their trees through one shared template, which goes through a list in
 * order until a visit answers false. The walk over all trees of a job nests the two simpler walks,
 * so a false from the innermost visit ends both.
 */
#include "engine/job/JobTrees.h"

#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/CollectionWalks.h"

namespace {

template <typename T>
bool ForEachEntryOf(const CFuncListBase* list, const std::function<bool(T&)>& visit) {
  // A missing list counts as a completed walk: a job without folders answers true.
  if (!list) return true;
  for (Position position = list->GetHeadPosition(); position;) {
    // GetNext also moves the position on, so it is called once per pass, before entries of another
    // type are skipped.
    T* entry = qv::detail::TypedObjectOf<T>(list->GetNext(position));
    if (entry && !visit(*entry)) return false;
  }
  return true;
}

}  // namespace

bool ForEachSuperTree(const CSlnDoAssocSync& job,
                      const std::function<bool(CSyncSuperTreeDoc&)>& visit) {
  return ForEachEntryOf<CSyncSuperTreeDoc>(
      qv::detail::TypedObjectOf<CFuncListBase>(DaValue(job.m_SuperTreesPtr)), visit);
}

bool ForEachTree(const CSyncSuperTreeDoc& superTree,
                 const std::function<bool(CSyncTreeDoc&)>& visit) {
  return ForEachEntryOf<CSyncTreeDoc>(&superTree, visit);
}

bool ForEachTree(const CSlnDoAssocSync& job, const std::function<bool(CSyncTreeDoc&)>& visit) {
  return ForEachSuperTree(
      job, [&](CSyncSuperTreeDoc& superTree) { return ForEachTree(superTree, visit); });
}
