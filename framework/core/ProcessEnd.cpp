#include "framework/core/ProcessEnd.h"

#include <vector>

namespace qv {

void KeepUntilProcessEnd(CSPtr object) {
  // Never destroyed, and reachable to the end: a leak check sees the objects held.
  static auto* kept = new std::vector<CSPtr>();
  kept->push_back(std::move(object));
}

}  // namespace qv
