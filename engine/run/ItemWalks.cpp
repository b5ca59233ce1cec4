/*
 * Fixes the header's child walk to item controllers, so that callers need not name the type.
 */
#include "engine/run/ItemWalks.h"

#include "engine/controller/SlnDoItemSync.h"

namespace qv::run {

bool ForEachChildItem(CSlnBase& node, const char* place,
                      const std::function<bool(CSlnDoItemSync&)>& visit) {
  return ForEachChild<CSlnDoItemSync>(node, place, visit);
}

bool ForEachSubItem(CSlnDoItemSync& item, const char* place,
                    const std::function<bool(CSlnDoItemSync&)>& visit) {
  // The test short-circuits: `visit` is not called for an item without a children node.
  CSlnDoChildrenSync* children = item.m_SlnDoChildrenSyncPtr.Peek();
  return !children || ForEachChildItem(*children, place, visit);
}

}  // namespace qv::run
