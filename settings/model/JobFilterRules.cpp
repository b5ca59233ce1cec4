// The filter rules of a job: the permission filter names the items to take,
// the exclusion filter those to leave out. A rule holds a file mask and,
// below it, the criteria an item must also meet.
#include <string>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "platform/Format.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/FilterOptionNode.h"

namespace {

constexpr int32_t kFiltersPage = 3;
constexpr int32_t kMaskCollapsible = 2;
constexpr int32_t kRuleCollapsible = 1;
// This value and the next must equal those of Files_only and Folders_only in kApplyToEntries.
constexpr int64_t kApplyToFilesOnly = 1;
constexpr int64_t kApplyToFoldersOnly = 2;
// The value of the NotSet entry in kTriState; the two must change together.
constexpr int64_t kAttributeNotSet = 2;
// The position of Hidden in kAttributeEntries, counted from 0. The default rules find the node by
// this index, so a new attribute belongs after it.
constexpr int64_t kHiddenAttributeIndex = 2;

// A null key becomes NullCID, since a CID cannot be made from a null text; fields without a
// caption of their own rely on this.
constexpr COptionRecord Criterion(const char* name, const CID& nodeClass, int32_t nodeType,
                                  const char* captionKey, const char* descriptionKey,
                                  const char* value) {
  const CID caption = captionKey ? CID(captionKey) : NullCID;
  const CID description = descriptionKey ? CID(descriptionKey) : NullCID;
  return {name, nodeClass, nodeType, caption, description, value, kFiltersPage};
}

constexpr COptionRecord IntEntry(const char* name, const char* captionKey,
                                 const char* descriptionKey, const char* value) {
  return Criterion(name, C_CIntOptionNode, qv::kNodeTypeListEntry, captionKey, descriptionKey,
                   value);
}

// The criteria below a mask, in the order of their internal types 17 to 21.
constexpr COptionRecord kCriteria[] = {
    Criterion("Apply_to", C_CIntOptionNode, qv::kNodeTypeDropDown, "option_apply_to", nullptr, "1"),
    Criterion("Status", C_COptionNode, qv::kNodeTypeStatusCriterion, "option_status",
              "o_des_option_status", ""),
    Criterion("Attributes", C_COptionNode, qv::kNodeTypeAttributeCriterion,
              "option_attribute_filter", "o_des_attribute_filter", ""),
    Criterion("Modification_time", C_COptionNode, qv::kNodeTypeGroup, "option_modification_time",
              "o_des_modification_time", ""),
    Criterion("File_size", C_COptionNode, qv::kNodeTypeGroup, "option_file_size", "o_des_file_size",
              ""),
};

constexpr COptionRecord kApplyToEntries[] = {
    IntEntry("Files_and_folders", "option_files_and_folders", "o_des_files_and_folders", "0"),
    IntEntry("Files_only", "option_files_only", "o_des_files_only", "1"),
    IntEntry("Folders_only", "option_folders_only", "o_des_folders_only", "2"),
    IntEntry("Folders", "option_folders_and_mask", "o_des_folders_and_mask", "3"),
};

constexpr COptionRecord kStatusEntries[] = {
    Criterion("Status_new", C_CIntOptionNode, qv::kNodeTypeOnOff, "option_new_status", nullptr,
              "1"),
    Criterion("Status_changed", C_CIntOptionNode, qv::kNodeTypeOnOff, "option_changed_status",
              nullptr, "1"),
    Criterion("Status_deleted", C_CIntOptionNode, qv::kNodeTypeOnOff, "option_deleted_status",
              nullptr, "1"),
};

// The starting value 0 is the Any entry of kTriState, so a fresh rule does not ask for a
// particular attribute.
constexpr COptionRecord Attribute(const char* name, const char* captionKey) {
  return Criterion(name, C_CIntOptionNode, qv::kNodeTypeDropDown, captionKey, nullptr, "0");
}

constexpr COptionRecord kAttributeEntries[] = {
    Attribute("Read_Only", "option_read_only_attribute"),
    Attribute("Archive", "option_archive_attribute"),
    Attribute("Hidden", "option_hidden_attribute"),
    Attribute("System", "option_system_attribute"),
    Attribute("Compressed", "option_compressed_attribute"),
    Attribute("Encrypted", "option_encrypted_attribute"),
};

constexpr COptionRecord kTriState[] = {
    IntEntry("Any", "option_attribute_switch_any", nullptr, "0"),
    IntEntry("Set", "option_attribute_switch_on", nullptr, "1"),
    IntEntry("NotSet", "option_attribute_switch_off", nullptr, "2"),
};

constexpr COptionRecord CriterionChoice(const char* name, const char* captionKey) {
  return Criterion(name, C_CIntOptionNode, qv::kNodeTypeCriterionChoice, captionKey, nullptr, "0");
}

constexpr COptionRecord kModificationTimeEntries[] = {
    CriterionChoice("MT_last", "option_last_modification"),
    CriterionChoice("MT_after", "option_after_modification"),
    CriterionChoice("MT_before", "option_before_modification"),
};

constexpr COptionRecord kLastTimeFields[] = {
    Criterion("File_LastTime_Value", C_CIntOptionNode, qv::kNodeTypeChoiceEdit, nullptr, nullptr,
              "1"),
    Criterion("File_LastTime_Measure", C_CIntOptionNode, qv::kNodeTypeDropDown, nullptr, nullptr,
              "1"),
};

// Each value is the length of the unit in minutes: an hour is 60, a day 24 * 60 = 1440, and a
// month counts as 30 days, 30 * 1440 = 43200.
constexpr COptionRecord kTimeUnits[] = {
    IntEntry("min", "1_min", nullptr, "1"),
    IntEntry("hour", "hour", nullptr, "60"),
    IntEntry("day", "day", nullptr, "1440"),
    IntEntry("month", "month", nullptr, "43200"),
};

constexpr COptionRecord kPointInTimeFields[] = {
    Criterion("File_Time", C_CIntOptionNode, qv::kNodeTypeHidden, nullptr, nullptr, "0"),
    Criterion("File_TimeString", C_COptionNode, qv::kNodeTypeChoiceEdit, nullptr, nullptr, ""),
    Criterion("File_Definition", C_COptionNode, qv::kNodeTypeTimeDefinition, nullptr, nullptr, ""),
};

constexpr COptionRecord kFileSizeEntries[] = {
    CriterionChoice("FS_at_least", "option_at_least_size"),
    CriterionChoice("FS_not_more", "option_not_more_size"),
};

// The value comes first and its unit second, as in kLastTimeFields, because AddMeasuredValue picks
// them by position.
constexpr COptionRecord kSizeFields[] = {
    Criterion("File_Size_Value", C_CIntOptionNode, qv::kNodeTypeChoiceEdit, nullptr, nullptr, "0"),
    Criterion("File_Size_Measure", C_CIntOptionNode, qv::kNodeTypeDropDown, nullptr, nullptr, "1"),
};

// Each value is the size of the unit in bytes, in steps of 1024: 1024 * 1024 = 1048576 for the
// largest.
constexpr COptionRecord kSizeUnits[] = {
    IntEntry("Bytes", "metric_bytes", nullptr, "1"),
    IntEntry("KBytes", "metric_Kbytes", nullptr, "1024"),
    IntEntry("MBytes", "metric_Mbytes", nullptr, "1048576"),
};

// Looks at direct children and returns the first match, so names must be unique below one parent.
// The returned pointer holds no reference: it is good while the parent keeps the child.
COptionNode* ChildNamed(COptionNode* parent, const char* name) {
  for (const COptionNodePtr& child : parent->ChildNodes())
    if (child.Peek() && child.Peek()->NameText() == name) return child.Peek();
  return nullptr;
}

COptionNode* ChildOfInternalType(COptionNode* parent, int32_t type) {
  for (const COptionNodePtr& child : parent->ChildNodes())
    if (child.Peek() && child.Peek()->m_nInternalType == type) return child.Peek();
  return nullptr;
}

// The records' nodes below `parent`; each gets the children `fill` gives it.
template <typename Fill>
void AddCriteria(COptionNode* parent, std::span<const COptionRecord> records, Fill&& fill) {
  // The nodes are made in one go and then found again by their record names, so that fill runs
  // once for each record, in record order.
  CBaseSettings::AddOptionsFromRecords(parent, records);
  for (const COptionRecord& record : records)
    if (COptionNode* node = ChildNamed(parent, record.name); QV_CHECK(node != nullptr)) fill(node);
}

void AddEntries(COptionNode* parent, std::span<const COptionRecord> records) {
  CBaseSettings::AddOptionsFromRecords(parent, records);
}

// A value field with its pattern and the units it counts in.
void AddMeasuredValue(COptionNode* choice, std::span<const COptionRecord> fields,
                      const char* pattern, std::span<const COptionRecord> units) {
  // The span must hold two records. The pattern goes to the first field's node, and the units
  // become the entries of the second.
  AddEntries(choice, fields);
  if (COptionNode* value = ChildNamed(choice, fields[0].name)) value->SetValidationPattern(pattern);
  if (COptionNode* measure = ChildNamed(choice, fields[1].name)) AddEntries(measure, units);
}

void SetIntOf(COptionNode* node, int64_t value) {
  // The cast also covers a null node: that, or a node of another class, is left unchanged. Callers
  // may therefore pass the result of a failed lookup.
  if (auto* number = dynamic_cast<CIntOptionNode*>(node))
    number->SetIntValue(static_cast<int32_t>(value));
}

}  // namespace

// Makes a bare rule and hands it back without adding it to the list. Its criteria come later, in
// OnFilterRuleAdded.
void CAssociationSettings::CreateFilterRule(DaValueList& in, DaValueList& out) {
  COptionNode* list = in.IsEmpty() ? nullptr : qv::OptionNodeOf(in[0]);
  if (!QV_CHECK(list != nullptr)) return;
  CTTPtr<COptionNode> rule;
  rule.MakeNew();
  if (!QV_CHECK(rule.Peek() != nullptr)) return;
  // The list's own value is the last number given out, not the count of rules: with "3" stored the
  // new rule is named "4". Taking a rule out does not lower it here, so a later rule does not get
  // the name of one that is still there.
  const std::string number = std::to_string(qv::ReadInt64(list->ValueText()) + 1);
  rule->SetName(number);
  list->SetValue(number);
  out.Add(DaValue::Strong(rule.Peek()));
}

// Runs twice for a rule. The first call, with the rule alone, builds the criteria; the second,
// with a 1 behind it, closes the rule by giving the mask its lasting name and emptying the rule's
// own value. Closing must come last, because until then the mask shares the rule's name.
void CAssociationSettings::OnFilterRuleAdded(DaValueList& in, DaValueList&) {
  COptionNode* rule = in.IsEmpty() ? nullptr : qv::OptionNodeOf(in[0]);
  if (!QV_CHECK(rule != nullptr)) return;
  if (in.Count() >= 2 && in[1].IsInteger() && in[1].GetInt() == 1) {
    if (const COptionNodePtr mask = GetFileMaskNode(rule); mask.Peek())
      mask.Peek()->SetName("Filter Mask");
    rule->SetValue("");
    return;
  }
  // The list's caption tells which filter the rule belongs to; a rule without a parent counts as
  // one of the permission filter.
  const COptionNodePtr list = rule->GetParent();
  CreateFilterCriteriaNodes(
      rule, !list.Peek() || list.Peek()->m_cidCaption == CID("option_permition_filter"));
}

// Builds the mask node below the rule, then the criteria below the mask, each with its entries.
// The groups are looked up by name after their creation, so the names here must match those in the
// record tables. A fresh rule is expected: criteria already there are not removed.
void CAssociationSettings::CreateFilterCriteriaNodes(COptionNode* rule, bool permission) {
  rule->m_nNodeType = qv::kNodeTypeFilterRule;
  rule->m_nCollapsibleState = kRuleCollapsible;
  // Named like the rule until the rule is complete, so that a rule of the
  // older settings, which kept its mask as its own value, hands it over.
  const COptionNodePtr mask = rule->CreateChildNode(C_CFilterOptionNode, rule->NameText(),
                                                    qv::kNodeTypeHidden, NullCID, NullCID, "");
  COptionNode* maskNode = mask.Peek();
  if (!QV_CHECK(maskNode != nullptr)) return;
  // Counts up along kCriteria: Apply_to gets 17, Status 18, Attributes 19, Modification_time 20
  // and File_size 21. Other code finds the criteria by these numbers, so a row moved in the table
  // would take its neighbour's.
  int32_t internalType = qv::kInternalTypeApplyTo;
  AddCriteria(maskNode, kCriteria,
              [&](COptionNode* criterion) { criterion->m_nInternalType = internalType++; });
  if (COptionNode* applyTo = ChildNamed(maskNode, "Apply_to")) {
    AddEntries(applyTo, kApplyToEntries);
    // Replaces the table's value: a permission rule starts with Files_only, an exclusion rule with
    // Files_and_folders.
    SetIntOf(applyTo, permission ? 1 : 0);
  }
  if (COptionNode* status = ChildNamed(maskNode, "Status")) AddEntries(status, kStatusEntries);
  if (COptionNode* attributes = ChildNamed(maskNode, "Attributes"))
    AddCriteria(attributes, kAttributeEntries,
                [](COptionNode* attribute) { AddEntries(attribute, kTriState); });
  if (COptionNode* time = ChildNamed(maskNode, "Modification_time")) {
    AddEntries(time, kModificationTimeEntries);
    // The pattern takes one or two digits: 7 and 45 fit, 100 does not. A longer span is expressed
    // by a larger unit.
    if (COptionNode* last = ChildNamed(time, "MT_last"))
      AddMeasuredValue(last, kLastTimeFields, R"(^(\d|\d\d)$)", kTimeUnits);
    // Both choices get the same three fields, but as separate nodes, so each keeps its own point
    // in time.
    for (const char* point : {"MT_after", "MT_before"})
      if (COptionNode* choice = ChildNamed(time, point)) AddEntries(choice, kPointInTimeFields);
  }
  if (COptionNode* size = ChildNamed(maskNode, "File_size"))
    AddCriteria(size, kFileSizeEntries, [](COptionNode* choice) {
      AddMeasuredValue(choice, kSizeFields, R"(^\d+$)", kSizeUnits);
    });
  // The mask was created hidden and without captions; it takes its visible form here, once its
  // criteria are in place.
  maskNode->m_nNodeType = qv::kNodeTypeChoiceEdit;
  maskNode->m_nCollapsibleState = kMaskCollapsible;
  maskNode->m_cidCaption = CID("option_file_filter");
  maskNode->m_cidDescription = CID("o_des_file_filter");
  // Comes last so that the captions set just above and those of the whole subtree are covered by
  // one pass.
  rule->LocalizeRecursive();
}

// Adds a rule through the list, then narrows the criteria that the new rule came with. Any kind
// other than kDefaultRuleFolders gives the rule for files. The list must already be able to build
// complete rules; otherwise the Hidden node is not found and an error is reported.
void CreateDefaultPermitionFilterNode(COptionNode* filterList, int32_t kind) {
  if (!QV_CHECK(filterList != nullptr)) return;
  const COptionNodePtr page = filterList->GetParent();
  // A page that is already copying belongs to an outer caller, so its flags are left alone and
  // that caller does the notifying.
  COptionNode* heldPage = page.Peek() && !page.Peek()->m_bCopying ? page.Peek() : nullptr;
  if (heldPage) {
    heldPage->m_bCopying = true;
    // Both flags start cleared, so that release can tell whether building the rule changed
    // anything.
    heldPage->m_bChanged = heldPage->m_bChildChanged = false;
  }
  // Ends the hold and reports the collected changes with one notification. Every way out after the
  // hold has to call it, or the page would stay marked as copying.
  const auto release = [heldPage] {
    if (!heldPage) return;
    heldPage->m_bCopying = false;
    if (heldPage->m_bChanged || heldPage->m_bChildChanged) heldPage->NotifyChangedUpwards();
  };
  const COptionNodePtr rule = filterList->AddNewChild(nullptr, nullptr);
  const COptionNodePtr mask = rule.Peek() ? GetFileMaskNode(rule.Peek()) : COptionNodePtr();
  COptionNode* applyTo =
      mask.Peek() ? ChildOfInternalType(mask.Peek(), qv::kInternalTypeApplyTo) : nullptr;
  COptionNode* attributes =
      mask.Peek() ? ChildOfInternalType(mask.Peek(), qv::kInternalTypeAttributes) : nullptr;
  const COptionNodePtr hidden =
      attributes ? attributes->GetChildNodeByIndex(kHiddenAttributeIndex) : COptionNodePtr();
  // Each lookup above hands a null on, so this one test covers a missing rule, mask, attribute
  // group or Hidden node. Apply_to is not covered, but SetIntOf accepts a null.
  if (!hidden.Peek()) {
    QV_GENERAL_ERROR("CreateDefaultPermitionFilterNode");
    release();
    return;
  }
  const bool folders = kind == qv::kDefaultRuleFolders;
  // The folder rule gets "*" with Folders_only (2), the file rule "*.*" with Files_only (1). The
  // Hidden attribute is set to NotSet for both.
  mask.Peek()->SetValue(folders ? "*" : "*.*");
  SetIntOf(applyTo, folders ? kApplyToFoldersOnly : kApplyToFilesOnly);
  SetIntOf(hidden.Peek(), kAttributeNotSet);
  release();
}

// The page must not be null; a page without the filters or one of the two lists is passed over
// without an error.
void CAssociationSettings::ResetFilters(COptionNode* page) {
  const COptionNodePtr filtersPage = page->GetByName("filters_form");
  if (!filtersPage.Peek()) return;
  if (const COptionNodePtr permission = filtersPage.Peek()->GetByName("PermitionFilter");
      permission.Peek()) {
    // The old rules go first, since the calls below only add. The permission filter then holds two
    // rules, files before folders, while the exclusion filter ends up empty.
    permission.Peek()->RemoveAllChildNodes();
    CreateDefaultPermitionFilterNode(permission.Peek(), qv::kDefaultRuleFiles);
    CreateDefaultPermitionFilterNode(permission.Peek(), qv::kDefaultRuleFolders);
  }
  if (const COptionNodePtr exclusion = filtersPage.Peek()->GetByName("ExclusionFilter");
      exclusion.Peek())
    exclusion.Peek()->RemoveAllChildNodes();
}
