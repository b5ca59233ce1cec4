/*
 * Decides whether an item passes a filter definition by testing the criteria below the
 * definition's mask node. A list is walked until one definition matches; within a definition the
 * walk ends at the first criterion that fails. PlanFilterDefinition does the shared node reading
 * up front and leaves out criteria that let every item pass, so that MatchesPlan can then be asked
 * about many items. What a view learns of its item after construction is kept in mutable members
 * on first need, so its const methods do write and a view needs outside locking if threads share
 * it.
 */
#include "engine/filters/FilterCriteria.h"

#include <algorithm>
#include <array>

#include "framework/core/CachedCast.h"
#include "platform/Format.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/FilterOptionNode.h"
#include "settings/options/IntOptionNode.h"

namespace qv {
namespace {

// StatusHolds compares the item's state with these three; an item in some other state passes only
// when all three switches are on.
constexpr CID USIS_SyncItemNew("USIS_SyncItemNew");
constexpr CID USIS_SyncItemChanged("USIS_SyncItemChanged");
constexpr CID USIS_SyncItemDeleted("USIS_SyncItemDeleted");

// File times count steps of 100 ns: 60 seconds of 10,000,000 steps each.
constexpr uint64_t kFileTimeUnitsPerMinute = 600'000'000;

constexpr int64_t kAttributeAny = 0;
constexpr int64_t kAttributeSet = 1;
constexpr int64_t kAttributeNotSet = 2;

bool IsOn(const COptionNode& node) { return OptionIntegerOf(node) != 0; }

// The criterion's first `count` children by position and whether each is
// on; false when one is missing.
template <size_t count>
bool SwitchesByPosition(COptionNode& criterion, std::array<COptionNodePtr, count>& switches,
                        std::array<bool, count>& on) {
  // A missing child leaves the arrays partly filled, so callers must give up on false without
  // reading them.
  for (size_t i = 0; i < count; ++i) {
    switches[i] = criterion.GetChildNodeByIndex(static_cast<int64_t>(i));
    if (!switches[i].Peek()) return false;
    on[i] = IsOn(*switches[i].Peek());
  }
  return true;
}

// A range test, so the criterion types must stay contiguous. HoldsForEveryItem and CriterionHolds
// treat any type they don't name as the size criterion and therefore need this check made first.
bool IsTestedCriterion(const COptionNode& criterion) {
  return criterion.m_nInternalType >= kInternalTypeApplyTo &&
         criterion.m_nInternalType <= kInternalTypeFileSize;
}

// The attribute bits the criterion wants set and clear; false when its
// children are not the six tri-state switches in their order.
bool ReadAttributeBits(COptionNode& criterion, uint32_t& mustBeSet, uint32_t& mustBeClear) {
  mustBeSet = mustBeClear = 0;
  size_t position = 0;
  bool wellFormed = true;
  ForEachChildNode(criterion, [&](COptionNode& child) {
    // Children past the sixth end the walk without changing the result.
    if (position == kFilterAttributeSwitches.size()) return false;
    const FilterAttributeSwitch& expected = kFilterAttributeSwitches[position++];
    const int64_t value = OptionIntegerOf(child);
    // The caption key is checked at each position, so a reordered list is refused and no value is
    // applied to the wrong bit. Bits gathered before the refusal stay in the outputs, so the
    // result must be checked before they are used.
    if (child.m_cidCaption != expected.captionKey || value < kAttributeAny ||
        value > kAttributeNotSet)
      return wellFormed = false;
    // Read-only at 1 and hidden at 2, with the rest at 0, give mustBeSet 0x1 and mustBeClear 0x2.
    if (value == kAttributeSet) mustBeSet |= expected.bit;
    if (value == kAttributeNotSet) mustBeClear |= expected.bit;
    return true;
  });
  return wellFormed;
}

// False for either state when a child is missing, so a malformed criterion stays in the plan and
// is refused by its own test.
template <size_t count>
bool AllSwitchesAre(COptionNode& criterion, bool state) {
  std::array<COptionNodePtr, count> switches;
  std::array<bool, count> on{};
  return SwitchesByPosition(criterion, switches, on) &&
         std::all_of(on.begin(), on.end(), [&](bool one) { return one == state; });
}

// Whether the criterion lets every item pass, as the tests below answer
// before they read the item.
bool HoldsForEveryItem(COptionNode& criterion) {
  switch (criterion.m_nInternalType) {
    // Kept in the plan whatever its value: its test also takes the mask text and the include flag,
    // which are not at hand here.
    case kInternalTypeApplyTo:
      return false;
    case kInternalTypeStatus:
      // Status is the reverse of time and size: all switches on means no restriction, while all
      // off lets nothing through.
      return AllSwitchesAre<3>(criterion, true);
    case kInternalTypeAttributes: {
      uint32_t mustBeSet = 0, mustBeClear = 0;
      return ReadAttributeBits(criterion, mustBeSet, mustBeClear) && mustBeSet == 0 &&
             mustBeClear == 0;
    }
    case kInternalTypeModificationTime:
      return AllSwitchesAre<3>(criterion, false);
    default:
      return AllSwitchesAre<2>(criterion, false);
  }
}

}  // namespace

// The plan keeps plain pointers that outlive the local node pointer, so the caller must keep the
// definition's nodes alive as long as the plan.
FilterDefinitionPlan PlanFilterDefinition(COptionNode* definition) {
  FilterDefinitionPlan plan;
  const COptionNodePtr found = GetFileMaskNode(definition);
  plan.mask = CachedCast<CFilterOptionNode>(found.Peek());
  if (!plan.mask) return plan;
  plan.maskText = plan.mask->ValueText();
  ForEachChildNode(*plan.mask, [&](COptionNode& criterion) {
    if (!IsTestedCriterion(criterion)) return true;
    // Set before the criterion can be left out: a definition whose criteria all pass everything
    // ends with an empty list and still matches, while one without any criterion does not.
    plan.tested = true;
    if (!HoldsForEveryItem(criterion)) plan.criteria.push_back(&criterion);
    return true;
  });
  return plan;
}

COptionNode* FilterChildNamed(COptionNode* parent, std::string_view name) {
  COptionNode* found = nullptr;
  if (parent)
    ForEachChildNode(*parent, [&](COptionNode& child) {
      if (child.NameText() == name) found = &child;
      return !found;
    });
  return found;
}

int64_t OptionIntegerOf(const COptionNode& node) {
  if (const auto* number = CachedCast<const CIntOptionNode>(&node)) return number->IntValue();
  return ReadInt64(node.ValueText());
}

// The state is read here, everything else on demand. The item is held by reference and must
// outlive the view.
FilterItemView::FilterItemView(const ISyncFilterItem& item, FileTimeClock clock)
    : m_Item(item),
      m_State(item.GetRecentModificationState()),
      m_Clock(clock) {}

const std::vector<SyncFilterCopy>& FilterItemView::Copies() const {
  // The list is put in place before the item fills it, so an empty answer is remembered too and
  // not asked for again.
  if (!m_Copies) m_Item.GetExistingCopies(m_Copies.emplace());
  return *m_Copies;
}

bool FilterItemView::HasExistingCopy() const {
  // A list already read answers this without asking the item; otherwise the item's yes or no is
  // kept on its own.
  if (m_Copies) return !m_Copies->empty();
  if (!m_bHasExistingCopy) m_bHasExistingCopy = m_Item.HasExistingCopy();
  return *m_bHasExistingCopy;
}

bool FilterItemView::HasExistingCopyOfKind(bool folder) const {
  if (m_Copies)
    return std::any_of(m_Copies->begin(), m_Copies->end(),
                       [&](const SyncFilterCopy& copy) { return copy.folder == folder; });
  return m_Item.HasExistingCopyOfKind(folder);
}

bool FilterItemView::FirstCopyIsFolder() const {
  return !Copies().empty() && Copies().front().folder;
}

const std::vector<std::optional<std::string>>& FilterItemView::Chain() const {
  if (!m_Chain) m_Item.GetChainNames(m_Chain.emplace());
  return *m_Chain;
}

const std::optional<std::string>* FilterItemView::OwnName() const {
  // Null stands for the root in both branches: an empty chain, or an item that reports no own
  // name.
  if (m_Chain) return m_Chain->empty() ? nullptr : &m_Chain->back();
  if (!m_OwnName) {
    OwnNameAnswer& answer = m_OwnName.emplace();
    answer.root = !m_Item.GetOwnName(answer.name);
  }
  return m_OwnName->root ? nullptr : &m_OwnName->name;
}

bool FilterItemView::MatchesList(COptionNode* list, bool include) const {
  if (!list || !m_Item.HasAnyCopy()) return false;
  // The walk answers false when the visitor stopped it, which here means a match; hence the
  // negation. An empty list runs to its end and matches nothing.
  return !ForEachChildNode(
      *list, [&](COptionNode& definition) { return !MatchesDefinition(&definition, include); });
}

bool FilterItemView::MatchesDefinition(COptionNode* definition, bool include) const {
  const COptionNodePtr found = GetFileMaskNode(definition);
  auto* mask = CachedCast<CFilterOptionNode>(found.Peek());
  if (!mask) return false;
  bool tested = false;
  const std::string maskText = mask->ValueText();
  const bool allHeld = ForEachChildNode(*mask, [&](COptionNode& criterion) {
    if (!IsTestedCriterion(criterion)) return true;
    tested = true;
    return CriterionHolds(*mask, maskText, criterion, include);
  });
  return allHeld && tested;
}

bool FilterItemView::MatchesPlan(const FilterDefinitionPlan& plan, bool include) const {
  if (!plan.mask || !plan.tested) return false;
  return std::all_of(plan.criteria.begin(), plan.criteria.end(), [&](COptionNode* criterion) {
    return CriterionHolds(*plan.mask, plan.maskText, *criterion, include);
  });
}

bool FilterItemView::CriterionHolds(CFilterOptionNode& mask, std::string_view maskText,
                                    COptionNode& criterion, bool include) const {
  switch (criterion.m_nInternalType) {
    case kInternalTypeApplyTo:
      return ApplyToHolds(mask, maskText, criterion, include);
    case kInternalTypeStatus:
      return StatusHolds(criterion);
    case kInternalTypeAttributes:
      return AttributesHold(criterion);
    case kInternalTypeModificationTime:
      return ModificationTimeHolds(criterion);
    default:
      return SizeHolds(criterion, include);
  }
}

bool FilterItemView::StatusHolds(COptionNode& criterion) const {
  std::array<COptionNodePtr, 3> switches;
  std::array<bool, 3> on{};
  if (!SwitchesByPosition(criterion, switches, on)) return false;
  const bool isNew = on[0], changed = on[1], deleted = on[2];
  if (isNew && changed && deleted) return true;
  return (m_State == USIS_SyncItemNew && isNew) || (m_State == USIS_SyncItemChanged && changed) ||
         (m_State == USIS_SyncItemDeleted && deleted);
}

bool FilterItemView::AttributesHold(COptionNode& criterion) const {
  // The wanted bits do not depend on the copy: read them once.
  uint32_t mustBeSet = 0, mustBeClear = 0;
  const bool wellFormed = ReadAttributeBits(criterion, mustBeSet, mustBeClear);
  // Must come before the check for well-formed switches: an item without an existing copy passes
  // even when the criterion is malformed.
  if (!HasExistingCopy()) return true;
  if (!wellFormed) return false;
  // Any existing copy passes when no bit is asked for.
  if (mustBeSet == 0 && mustBeClear == 0) return true;
  const std::vector<SyncFilterCopy>& copies = Copies();
  // One copy has to meet all the bits by itself. With 0x1 wanted set and 0x2 wanted clear,
  // attributes 0x21 pass and 0x23 fail.
  return std::any_of(copies.begin(), copies.end(), [&](const SyncFilterCopy& copy) {
    return (copy.attributes & mustBeSet) == mustBeSet && (copy.attributes & mustBeClear) == 0;
  });
}

bool FilterItemView::ModificationTimeHolds(COptionNode& criterion) const {
  std::array<COptionNodePtr, 3> switches;
  std::array<bool, 3> on{};
  if (!SwitchesByPosition(criterion, switches, on)) return false;
  const bool last = on[0], after = on[1], before = on[2];
  if (!last && !after && !before) return true;
  uint64_t cutOff = 0, afterDate = 0, beforeDate = 0;
  if (last) {
    const COptionNodePtr count = switches[0].Peek()->GetChildNodeByIndex(0);
    const COptionNodePtr unit = switches[0].Peek()->GetChildNodeByIndex(1);
    if (!count.Peek() || !unit.Peek()) return false;
    // The product is taken as the 32-bit number the option page allows for.
    const auto minutes =
        static_cast<int32_t>(static_cast<uint32_t>(OptionIntegerOf(*count.Peek())) *
                             static_cast<uint32_t>(OptionIntegerOf(*unit.Peek())));
    // The unit is a number of minutes: 3 times 1440 gives 4320 minutes, so the cut-off lies
    // 2,592,000,000,000 steps before now.
    cutOff =
        m_Clock() - static_cast<uint64_t>(static_cast<int64_t>(minutes)) * kFileTimeUnitsPerMinute;
  }
  // Only dates that are switched on are read, so a missing time node fails the criterion only
  // under an active switch.
  for (auto [index, date] : {std::pair{size_t{1}, &afterDate}, {size_t{2}, &beforeDate}}) {
    if (!on[index]) continue;
    const COptionNode* time = FilterChildNamed(switches[index].Peek(), "File_Time");
    if (!time) return false;
    *date = static_cast<uint64_t>(OptionIntegerOf(*time));
  }
  const std::vector<SyncFilterCopy>& copies = Copies();
  if (copies.empty()) return true;
  // "Last" is an alternative to the dates, while the two dates together form a range without its
  // ends. For 100 to 200, a time of 150 passes and 100 does not, unless it lies after the cut-off.
  return std::any_of(copies.begin(), copies.end(), [&](const SyncFilterCopy& copy) {
    const uint64_t t = copy.lastWrite;
    if (last && t > cutOff) return true;
    if (after && before) return afterDate < t && t < beforeDate;
    if (after) return t > afterDate;
    return before && t < beforeDate;
  });
}

bool FilterItemView::SizeHolds(COptionNode& criterion, bool include) const {
  std::array<COptionNodePtr, 2> switches;
  std::array<bool, 2> on{};
  if (!SwitchesByPosition(criterion, switches, on)) return false;
  const bool atLeast = on[0], notMore = on[1];
  if (!atLeast && !notMore) return true;
  std::array<uint64_t, 2> limits{};
  for (size_t i = 0; i < 2; ++i) {
    if (!on[i]) continue;
    const COptionNode* value = FilterChildNamed(switches[i].Peek(), "File_Size_Value");
    if (!value) return false;
    const COptionNode* unit = FilterChildNamed(switches[i].Peek(), "File_Size_Measure");
    // The measure is a multiplier, 1 when its node is missing: 5 with 1024 gives a limit of 5120
    // bytes.
    limits[i] = static_cast<uint64_t>(OptionIntegerOf(*value)) *
                (unit ? static_cast<uint64_t>(OptionIntegerOf(*unit)) : 1);
  }
  const auto [minimum, maximum] = limits;
  for (const SyncFilterCopy& copy : Copies()) {
    // Sizes never keep a folder out of an include list nor put it in an exclude list.
    if (copy.folder) return include;
    const uint64_t s = copy.size;
    // The lower end depends on the switches: with 1000 and 2000 both on, 1000 passes and 2000 does
    // not; with only the lower limit on, 1000 fails and 1001 passes.
    if (atLeast && notMore ? minimum <= s && s < maximum : atLeast ? s > minimum : s < maximum)
      return true;
  }
  // Reached when no copy passed, so only an item without existing copies still holds here.
  return Copies().empty();
}

}  // namespace qv
