/*
 * Runs a callback over a job's folders and the tree documents inside them. The walk over all trees
 * nests the two simpler walks, and a false from the innermost visit passes up through both, so a
 * search can stop at its first hit.
 */
#include "engine/documents/JobTrees.h"

#include "engine/documents/JobDocument.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/CachedCast.h"

namespace {

template <typename T>
bool ForEachEntryOf(const CFuncListBase* list, const std::function<bool(T&)>& visit) {
  // A missing list counts as a completed walk, so false always means that a visit ended it.
  if (!list) return true;
  for (Position position = list->GetHeadPosition(); position;) {
    T* entry = qv::detail::TypedObjectOf<T>(list->GetNext(position));
    if (entry && !visit(*entry)) return false;
  }
  return true;
}

}  // namespace

bool ForEachSuperTree(const qv::IJobDocument& job,
                      const std::function<bool(CSyncSuperTreeDoc&)>& visit) {
  return ForEachEntryOf<CSyncSuperTreeDoc>(LiveCast<CFuncListBase>(job.SuperTrees()), visit);
}

bool ForEachParticipatingSuperTree(const qv::IJobDocument& job,
                                   const std::function<bool(CSyncSuperTreeDoc&)>& visit) {
  const auto* list = CachedCast<const CFuncListBase>(job.SuperTrees());
  // Readiness is asked just before the visit, not collected beforehand, so a folder that stops
  // being ready during the walk is passed over.
  for (Position at = list ? list->GetHeadPosition() : nullptr; at;) {
    auto* folder = CachedCast<CSyncSuperTreeDoc>(list->GetNext(at).GetPtr());
    if (folder && !folder->IsDestroyed() && folder->IsTreeReady() && !visit(*folder)) return false;
  }
  return true;
}

bool ForEachTree(const CSyncSuperTreeDoc& superTree,
                 const std::function<bool(CSyncTreeDoc&)>& visit) {
  return ForEachEntryOf<CSyncTreeDoc>(&superTree, visit);
}

bool ForEachTree(const qv::IJobDocument& job, const std::function<bool(CSyncTreeDoc&)>& visit) {
  return ForEachSuperTree(
      job, [&](CSyncSuperTreeDoc& superTree) { return ForEachTree(superTree, visit); });
}
