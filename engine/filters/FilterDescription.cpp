/*
 * Turns a filter definition into one localised text, the mask first and then its criteria in child
 * order. CriterionPart picks a function by the criterion's type, and each of these returns an
 * empty string when there is nothing to show, which GetFilterDescription then skips together with
 * its separator. Values are read through the helpers the filter tests use, but no item is
 * involved.
 */
#include "engine/filters/FilterDescription.h"

#include <array>
#include <string>

#include "engine/filters/FilterCriteria.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"

namespace {

using qv::FilterChildNamed;
using qv::OptionIntegerOf;

// Indexed by the apply-to criterion's value, so the order must follow the stored numbers 0 to 3.
constexpr std::array<const char*, 4> kApplyToKeys{"option_files_and_folders", "option_files_only",
                                                  "option_folders_only", "option_folders_and_mask"};

std::string Loc(const char* key) { return GetLocText(CID(key)); }

// A missing node counts as off, so callers may pass the result of a child lookup unchecked.
bool IsOn(const COptionNodePtr& node) { return node.Peek() && OptionIntegerOf(*node.Peek()) != 0; }

// The separator goes in only when text is already there, so the first part never starts with one.
void AppendJoined(std::string& text, std::string_view separator, std::string_view part) {
  if (!text.empty()) text += separator;
  text += part;
}

std::string ApplyToPart(COptionNode& criterion) {
  const int64_t value = OptionIntegerOf(criterion);
  // A value without a key gives no part; the check also has to precede the cast to an index.
  if (value < 0 || value >= static_cast<int64_t>(kApplyToKeys.size())) return {};
  return qv::Format("%s: %s", Loc("option_apply_to").c_str(),
                    Loc(kApplyToKeys[static_cast<size_t>(value)]).c_str());
}

std::string StatusPart(COptionNode& criterion) {
  std::string captions;
  int on = 0;
  for (int64_t i = 0; i < 3; ++i) {
    const COptionNodePtr state = criterion.GetChildNodeByIndex(i);
    if (!IsOn(state)) continue;
    ++on;
    std::string caption;
    // The caption comes from the switch node itself, not from a key fixed here.
    GetStringObjectText(DaValue(state.Peek()->GetCaption()), caption);
    AppendJoined(captions, ", ", caption);
  }
  // No switch on is spelled out, because such a criterion rejects every item; all three on
  // restrict nothing and are left out.
  if (on == 0)
    return qv::Format("%s: %s", Loc("option_status").c_str(), Loc("option_no_status").c_str());
  if (on == 3) return {};
  return Loc("option_status") + ": " + captions;
}

std::string AttributesPart(COptionNode& criterion) {
  std::string joined;
  for (size_t i = 0; i < qv::kFilterAttributeSwitches.size(); ++i) {
    const COptionNodePtr attribute = criterion.GetChildNodeByIndex(static_cast<int64_t>(i));
    // The names go by position alone, so the list ends at the first missing child.
    if (!attribute.Peek()) break;
    const int64_t value = OptionIntegerOf(*attribute.Peek());
    // 0 asks nothing of the attribute. Of the other values, 1 is shown as on and the rest as off.
    if (value == 0) continue;
    AppendJoined(
        joined, ", ",
        qv::Format("%s [%s]", Loc(qv::kFilterAttributeSwitches[i].captionName).c_str(),
                   Loc(value == 1 ? "option_attribute_switch_on" : "option_attribute_switch_off")
                       .c_str()));
  }
  if (joined.empty()) return {};
  return qv::Format("%s: %s", Loc("option_attribute_filter").c_str(), joined.c_str());
}

// The unit is stored as its length in minutes: 1440 is 24 times 60, and 43200 is 30 such days. A
// number not listed gets the minute text.
const char* TimeUnitKey(int64_t minutes) {
  switch (minutes) {
    case 60:
      return "hour";
    case 1440:
      return "day";
    case 43200:
      return "month";
    default:
      return "1_min";
  }
}

std::string ModificationTimePart(COptionNode& criterion) {
  const COptionNodePtr last = criterion.GetChildNodeByIndex(0);
  const COptionNodePtr after = criterion.GetChildNodeByIndex(1);
  const COptionNodePtr before = criterion.GetChildNodeByIndex(2);
  if (!last.Peek() || !after.Peek() || !before.Peek()) return {};
  std::string part;
  if (IsOn(last)) {
    const COptionNodePtr count = last.Peek()->GetChildNodeByIndex(0);
    const COptionNodePtr unit = last.Peek()->GetChildNodeByIndex(1);
    const int64_t n = count.Peek() ? OptionIntegerOf(*count.Peek()) : 0;
    // A count of 0 or a missing child leaves the part empty, so the heading is still to be written
    // if a date follows.
    if (count.Peek() && unit.Peek() && n != 0)
      part = qv::Format("%s:", Loc("option_modification_time").c_str()) +
             qv::Format(" %s %d %s", Loc("option_last_modification").c_str(), static_cast<int>(n),
                        Loc(TimeUnitKey(OptionIntegerOf(*unit.Peek()))).c_str());
  }
  COptionNode* afterTime = FilterChildNamed(after.Peek(), "File_Time");
  COptionNode* beforeTime = FilterChildNamed(before.Peek(), "File_Time");
  // Both time nodes must exist even when only one date is switched on; otherwise neither is shown.
  if ((IsOn(after) || IsOn(before)) && afterTime && beforeTime) {
    if (part.empty()) part = qv::Format("%s:", Loc("option_modification_time").c_str());
    const auto appendDate = [&](const COptionNodePtr& choice, const char* key) {
      // Shows the stored date text, whereas the filter test compares the number in "File_Time".
      const COptionNode* text = FilterChildNamed(choice.Peek(), "File_TimeString");
      part += " " + Loc(key) + " " + (text ? text->ValueText() : std::string());
    };
    if (IsOn(after)) {
      if (IsOn(last)) part += ", ";
      appendDate(after, "option_after_modification");
    }
    if (IsOn(before)) {
      if (IsOn(last) || IsOn(after)) part += ", ";
      appendDate(before, "option_before_modification");
    }
  }
  return part;
}

// The unit is the multiplier in bytes, 0x100000 for 1,048,576 and 0x400 for 1024. The larger is
// tested first and wins if both bits are set.
const char* SizeUnitKey(int64_t unit) {
  if (unit & 0x100000) return "metric_Mbytes";
  if (unit & 0x400) return "metric_Kbytes";
  return "metric_bytes";
}

std::string FileSizePart(COptionNode& criterion) {
  const COptionNodePtr atLeast = criterion.GetChildNodeByIndex(0);
  const COptionNodePtr notMore = criterion.GetChildNodeByIndex(1);
  COptionNode* atLeastValue = FilterChildNamed(atLeast.Peek(), "File_Size_Value");
  COptionNode* notMoreValue = FilterChildNamed(notMore.Peek(), "File_Size_Value");
  // Both value nodes are required even if one limit is off, which lets the calls below dereference
  // them.
  if (!atLeastValue || !notMoreValue || (!IsOn(atLeast) && !IsOn(notMore))) return {};
  std::string part = qv::Format("%s:", Loc("option_file_size").c_str());
  const auto appendLimit = [&](const COptionNodePtr& choice, COptionNode& value, const char* key) {
    const COptionNode* unit = FilterChildNamed(choice.Peek(), "File_Size_Measure");
    if (!unit) return;
    // The number is shown as entered, not multiplied: 5 with unit 1024 reads as 5 and the Kbytes
    // text. It is narrowed to the int that "%d" takes.
    part += qv::Format(" %s %d %s", Loc(key).c_str(),
                       static_cast<int32_t>(static_cast<uint32_t>(OptionIntegerOf(value))),
                       Loc(SizeUnitKey(OptionIntegerOf(*unit))).c_str());
  };
  if (IsOn(atLeast)) appendLimit(atLeast, *atLeastValue, "option_at_least_size");
  if (IsOn(notMore)) {
    if (IsOn(atLeast)) part += ", ";
    appendLimit(notMore, *notMoreValue, "option_not_more_size");
  }
  return part;
}

std::string CriterionPart(COptionNode& criterion) {
  switch (criterion.m_nInternalType) {
    case qv::kInternalTypeApplyTo:
      return ApplyToPart(criterion);
    case qv::kInternalTypeStatus:
      return StatusPart(criterion);
    case qv::kInternalTypeAttributes:
      return AttributesPart(criterion);
    case qv::kInternalTypeModificationTime:
      return ModificationTimePart(criterion);
    case qv::kInternalTypeFileSize:
      return FileSizePart(criterion);
    // Children of other types are not sorted out beforehand, so they arrive here and add nothing.
    default:
      return {};
  }
}

}  // namespace

std::string GetFilterDescription(COptionNode* definition) {
  const COptionNodePtr mask = GetFileMaskNode(definition);
  if (!mask.Peek()) return {};
  std::string description;
  // An empty mask text gets no heading, and the description then starts with the first criterion
  // that has a part.
  if (const std::string text = mask.Peek()->ValueText(); !text.empty())
    description = qv::Format("%s: %s", Loc("option_file_filter").c_str(), text.c_str());
  for (const COptionNodePtr& child : mask.Peek()->ChildNodes())
    if (child.Peek())
      if (const std::string part = CriterionPart(*child.Peek()); !part.empty())
        AppendJoined(description, "|", part);
  return description;
}
