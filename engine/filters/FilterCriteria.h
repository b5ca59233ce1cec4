// One item as the filters see it for one question (its copies, the names of
// its chain and its state, read once), and the tests of definitions and
// their criteria against it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filters/SyncFilterItem.h"
#include "settings/options/OptionNode.h"

class CFilterOptionNode;

namespace qv {

// An option node's value as an integer: the number of a number node, the
// decimal text of any other (0 when it holds none).
int64_t OptionIntegerOf(const COptionNode& node);

// Hands each live child of the node, in order, to `visit` until it answers
// false; false then. The filters run per item and definition: they walk the
// children where they are, without a copy of the list.
template <typename Visit>
bool ForEachChildNode(COptionNode& parent, Visit&& visit) {
  CUnivList* children = parent.GetChildList();
  if (!children) return true;
  for (Position at = children->GetHeadPosition(); at;)
    if (COptionNode* child = OptionNodeOf(children->GetNext(at)); child && !visit(*child))
      return false;
  return true;
}

// A child of the node by name; null when the node or the child is missing.
COptionNode* FilterChildNamed(COptionNode* parent, std::string_view name);

// The attribute criterion's children, by position: their caption keys and
// the Win32 attribute bits they test.
struct FilterAttributeSwitch {
  CID captionKey;
  const char* captionName;
  uint32_t bit;
};
inline constexpr std::array<FilterAttributeSwitch, 6> kFilterAttributeSwitches{{
    {CID("option_read_only_attribute"), "option_read_only_attribute", 0x1},
    {CID("option_archive_attribute"), "option_archive_attribute", 0x20},
    {CID("option_hidden_attribute"), "option_hidden_attribute", 0x2},
    {CID("option_system_attribute"), "option_system_attribute", 0x4},
    {CID("option_compressed_attribute"), "option_compressed_attribute", 0x800},
    {CID("option_encrypted_attribute"), "option_encrypted_attribute", 0x4000},
}};

// One definition read once for the many items one question asks about: its
// mask, and those of its criteria whose answer depends on the item (a
// criterion whose switches ask for nothing lets every item pass). The nodes
// must stay as they are while the plan is used.
struct FilterDefinitionPlan {
  CFilterOptionNode* mask = nullptr;  // none: no item matches
  std::string maskText;               // the mask's text
  bool tested = false;                // some criterion applies at all
  std::vector<COptionNode*> criteria;
};
FilterDefinitionPlan PlanFilterDefinition(COptionNode* definition);

class FilterItemView {
 public:
  using FileTimeClock = uint64_t (*)();

  FilterItemView(const ISyncFilterItem& item, FileTimeClock clock);

  // Some definition of the list matches, in the list's order; never for an
  // item without any copy.
  bool MatchesList(COptionNode* list, bool include) const;
  // At least one criterion was tested and every tested one held.
  bool MatchesDefinition(COptionNode* definition, bool include) const;
  // The same through the definition's plan.
  bool MatchesPlan(const FilterDefinitionPlan& plan, bool include) const;

 private:
  // The mask's text comes read once for the many items a test asks about.
  bool CriterionHolds(CFilterOptionNode& mask, std::string_view maskText, COptionNode& criterion,
                      bool include) const;
  bool ApplyToHolds(CFilterOptionNode& mask, std::string_view maskText, COptionNode& criterion,
                    bool include) const;
  bool StatusHolds(COptionNode& criterion) const;
  bool AttributesHold(COptionNode& criterion) const;
  bool ModificationTimeHolds(COptionNode& criterion) const;
  bool SizeHolds(COptionNode& criterion, bool include) const;

  bool NameTest(const CFilterOptionNode& mask, std::string_view maskText, int64_t applyTo,
                bool include) const;
  bool RootedPathTest(const std::vector<std::string>& components, int64_t applyTo,
                      bool include) const;
  bool UnanchoredPathTest(const std::vector<std::string>& components, int64_t applyTo,
                          bool include) const;
  // The item's own name against a component.
  bool OwnNameMatches(const std::vector<std::string>& components, int64_t index) const;
  // The existing copies, asked of the item the first time a criterion needs
  // them, and what the tests read of them.
  const std::vector<SyncFilterCopy>& Copies() const;
  bool HasExistingCopy() const;
  bool HasExistingCopyOfKind(bool folder) const;
  bool FirstCopyIsFolder() const;
  // The names down to the item, asked of it the first time a mask needs them:
  // most masks ("*.*") match whatever the names are.
  const std::vector<std::optional<std::string>>& Chain() const;
  // The last entry of the chain, asked alone while no mask has needed the
  // whole chain; null for the job's root item.
  const std::optional<std::string>* OwnName() const;

  const ISyncFilterItem& m_Item;
  mutable std::optional<std::vector<SyncFilterCopy>> m_Copies;  // the existing ones
  mutable std::optional<bool> m_bHasExistingCopy;
  mutable std::optional<std::vector<std::optional<std::string>>> m_Chain;
  struct OwnNameAnswer {
    bool root;
    std::optional<std::string> name;
  };
  mutable std::optional<OwnNameAnswer> m_OwnName;
  CID m_State;
  FileTimeClock m_Clock;
};

}  // namespace qv
