// The entries of a solution's children map, taken before a walk that may
// change the map: giving a child its target can add or remove children.
#pragma once

#include <utility>
#include <vector>

#include "framework/containers/UnivMap.h"
#include "framework/core/DaValue.h"

namespace qv::solution {

inline std::vector<std::pair<DaValue, DaValue>> EntriesOf(const CUnivMap* map) {
  std::vector<std::pair<DaValue, DaValue>> entries;
  if (!map) return entries;
  entries.reserve(static_cast<size_t>(map->GetKeyCount()));
  DaValue key, value;
  for (Position at = map->GetStartPosition(); at;) {
    map->GetNextAssoc(at, key, value);
    entries.emplace_back(key, value);
  }
  return entries;
}

}  // namespace qv::solution
