/*
 * Reads a location path as a list of legs; null, destroyed and non-list objects all count as no
 * path.
 */
#include "engine/LocationPathLegs.h"

namespace {

const CFuncListBase* AsPath(CFunc* path) {
  return path && !path->IsDestroyed() ? dynamic_cast<const CFuncListBase*>(path) : nullptr;
}

}  // namespace

CSPtr LastLegOfPath(CFunc* path) {
  const CFuncListBase* legs = AsPath(path);
  if (!legs || legs->GetItemCount() == 0) return CSPtr();
  CFunc* leg = legs->GetTail().GetPtr();
  return CSPtr(leg && !leg->IsDestroyed() ? leg : nullptr);
}

bool AppendPathLegs(CFunc* path, CFuncListBase& legs) {
  const CFuncListBase* source = AsPath(path);
  if (!source) return false;
  // An empty path has no head position, so nothing is appended and the result is still true.
  for (Position position = source->GetHeadPosition(); position;)
    legs.AddTail(source->GetNext(position));
  return true;
}
