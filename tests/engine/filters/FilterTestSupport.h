// Items the filters can read, made from a path and a few facts, and the
// definitions of a job's lists as the settings make them.
#pragma once

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filters/SyncFilterItem.h"
#include "framework/core/Func.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/IntOptionNode.h"

namespace qv::test {

// An item below the job's root: "docs/sub/a.txt" is the chain docs, sub,
// a.txt; it has one existing copy of its kind until told otherwise.
class TableFilterItem : public ISyncFilterItem {
 public:
  TableFilterItem(std::string_view path, bool folder) {
    std::stringstream parts{std::string(path)};
    for (std::string part; std::getline(parts, part, '/');) m_Chain.emplace_back(part);
    m_Copies.push_back(SyncFilterCopy{folder, folder ? 0x10u : 0x80u, 0, 0});
  }

  bool HasCopyMap() const override { return m_bHasMap; }
  bool HasAnyCopy() const override { return m_bHasAnyCopy; }
  void GetExistingCopies(std::vector<SyncFilterCopy>& copies) const override { copies = m_Copies; }
  bool HasExistingCopy() const override { return !m_Copies.empty(); }
  bool HasExistingCopyOfKind(bool folder) const override {
    return std::any_of(m_Copies.begin(), m_Copies.end(),
                       [&](const SyncFilterCopy& copy) { return copy.folder == folder; });
  }
  void GetChainNames(std::vector<std::optional<std::string>>& names) const override {
    names = m_Chain;
  }
  bool GetOwnName(std::optional<std::string>& name) const override {
    if (m_Chain.empty()) return false;
    name = m_Chain.back();
    return true;
  }
  CID GetRecentModificationState() const override { return m_State; }

  std::vector<SyncFilterCopy> m_Copies;
  std::vector<std::optional<std::string>> m_Chain;
  CID m_State = NullCID;
  bool m_bHasMap = true;
  bool m_bHasAnyCopy = true;
};

// A new job's settings.
inline CTTPtr<CAssociationSettings> NewJobSettings() {
  return CTTPtr<CAssociationSettings>(CreateObjectByClassKey(CAssociationSettings::ClassKey()));
}

// A definition added to the list as the options window adds one, with its mask.
inline COptionNodePtr AddDefinition(COptionNode* list, std::string_view mask) {
  COptionNodePtr definition = list->AddNewChild(nullptr, nullptr);
  if (COptionNodePtr maskNode = GetFileMaskNode(definition.Peek()); maskNode.Peek())
    maskNode->SetValue(mask);
  return definition;
}

// The named node below the definition's mask.
inline COptionNode* CriterionNode(COptionNode* definition, std::string_view name) {
  return GetFileMaskNode(definition)->GetByName(name).Peek();
}

inline void SetNumber(COptionNode* node, int64_t value) { node->SetValue(std::to_string(value)); }

}  // namespace qv::test
