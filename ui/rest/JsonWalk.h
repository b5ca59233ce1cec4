// Walks a framework collection from first to last while holding its walk
// token, so that nothing is removed from under the walk.
#pragma once

#include "framework/containers/CollectionObject.h"
#include "framework/errors/ErrorReporting.h"

namespace qv {

// Calls visit(object) for every entry that holds an object; after each
// visit an error pending in the current context ends the walk.
template <typename Visit>
void WalkCollectionObjects(CFunc* collection, Visit&& visit) {
  auto* container = dynamic_cast<CCollectionObject*>(collection);
  if (!container) return;
  CWalkToken token;
  container->TakeWalkToken(token);
  for (Position position = container->GetFirstPosition(); position;) {
    CFunc* object = container->GetNextValue(position).GetPtr();
    if (!object) continue;
    visit(object);
    if (HasPendingError()) break;
  }
}

}  // namespace qv
