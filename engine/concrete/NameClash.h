// Children that a folder's listing gives one key: on a job that folds the
// case of names, "a.txt" and "A.txt" side by side. Neither may be dropped nor
// stand in for the other, so the item under that key keeps every name, is
// reported and is left as it is on every side.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/core/CID.h"

class CSyncItemBaseCharacteristics;

namespace qv {

class IItemNode;

using NameClashMap = std::map<CID, std::vector<std::string>, CIDByteOrder>;

class NameClashes {
 public:
  // A later child under the key of an earlier one; the earlier's name comes first.
  void Add(const CID& key, CSyncItemBaseCharacteristics* earlier,
           CSyncItemBaseCharacteristics* later);
  bool Empty() const { return m_Clashes.empty(); }
  NameClashMap Take() { return std::move(m_Clashes); }

 private:
  NameClashMap m_Clashes;
};

// The item's error message naming every name (error group "path invalid"),
// handed up to the job and linked to the item.
void ReportNameClash(IItemNode& item, const std::vector<std::string>& names);

}  // namespace qv
