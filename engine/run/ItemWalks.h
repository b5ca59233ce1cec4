// Walks over the solution children of a job's run: its item controllers and
// their copies in the trees.
#pragma once

#include <functional>
#include <vector>

#include "engine/solution/SlnBase.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

class CSlnDoItemSync;

namespace qv::run {

// The node's children of class T, in their map's order. A child that is gone
// or of another class is an internal error naming `place` and ends the walk,
// as does a visit answering false; the walk then answers false.
template <typename T>
bool ForEachChild(CSlnBase& node, const char* place, const std::function<bool(T&)>& visit) {
  // A visit may change the children: they are taken first.
  std::vector<CSPtr> held;
  for (const DaValue& key : node.GetChildSolutionKeys()) held.push_back(node.GetChildSolution(key));
  for (const CSPtr& child : held) {
    T* typed = LiveCast<T>(child.Get());
    if (!typed) {
      QV_GENERAL_ERROR(place);
      return false;
    }
    if (!visit(*typed)) return false;
    BetweenPieces();
  }
  return true;
}

bool ForEachChildItem(CSlnBase& node, const char* place,
                      const std::function<bool(CSlnDoItemSync&)>& visit);
// The children of the item's children node; true when it has none.
bool ForEachSubItem(CSlnDoItemSync& item, const char* place,
                    const std::function<bool(CSlnDoItemSync&)>& visit);

}  // namespace qv::run
