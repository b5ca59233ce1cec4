// The error groups of a job: group 0 is the permanent row of the errors of no
// group; the user adds the groups 1 to 16, each with an action for runs the
// user started ("man") and for automatic runs ("aut").
#include <string>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "platform/Format.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/model/JobOptionLists.h"
#include "settings/model/SettingsKeys.h"

namespace {

// An error entry of the older settings and the group it becomes.
struct OlderErrorEntry {
  int32_t group;
  const char* entry;
  const char* manualAction;
  const char* automaticAction;
};

// The numbers follow the order of the key table in ErrorGroupNames.cpp: 7 is device_not_found, 11
// network_failure, 13 access_denied. The upgrade takes the rows from top to bottom.
constexpr OlderErrorEntry kOlderErrorEntries[] = {
    {7, "error_device_not_found", "error_man_device_not_found", "error_aut_device_not_found"},
    {11, "error_network", "error_man_network", "error_aut_network"},
    {13, "error_access", "error_man_access", "error_aut_access"},
    {0, "error_other", "error_man_other", "error_aut_other"},
};

// The older error list: a header row and the four named entries.
constexpr size_t kOlderErrorListSize = 5;

bool HasChildNamed(COptionNode* node, std::string_view name) {
  for (const COptionNodePtr& child : node->ChildNodes())
    if (child.Peek() && child.Peek()->NameText() == name) return true;
  return false;
}

// If the new action or its older counterpart is absent, nothing is copied and the action keeps the
// default that CreateErrorGroupNode gave it.
void CopyErrorGroupAction(COptionNode* action, COptionNode* olderEntry, const char* olderName) {
  const COptionNodePtr older = olderEntry->GetByName(olderName);
  if (action && older.Peek()) action->SetValue(older.Peek()->ValueText());
}

}  // namespace

// Gives the group node its number as value and puts the two actions below it. The number goes into
// the name unchecked, so it must lie in 0 to 16 for ParseErrorGroupNumber to read it back. Callers
// must test the result, which is empty when a node could not be made.
COptionNodePtr CreateErrorGroupNode(int32_t group) {
  CTTPtr<CIntOptionNode> node;
  node.MakeNew();
  if (!node.Peek()) {
    QV_GENERAL_ERROR("CreateErrorGroupNode");
    return COptionNodePtr();
  }
  node->SetName(qv::Format("error_group_%d", group));
  node->SetValue(std::to_string(group));
  node->m_nNodeType = qv::kNodeTypeAddedErrorGroup;
  node->m_cidCaption = qv::ErrorGroupCaptionKey(group);
  node->m_cidDescription = qv::ErrorGroupDescriptionKey(group);
  node->LocalizeRecursive();
  // The order is part of the contract: UpgradeErrorGroups finds "man" at index 0 and "aut" at
  // index 1. A new group starts with action 1 for manual and 3 for automatic runs.
  for (const auto& [name, value] : {std::pair{"man", "1"}, std::pair{"aut", "3"}}) {
    CTTPtr<CCVRTOptionNode> action(CreateObjectByClassKey(C_CCVRTOptionNode));
    if (!action.Peek()) {
      QV_GENERAL_ERROR("CreateErrorGroupNode");
      return COptionNodePtr();
    }
    action->SetName(name);
    action->m_nNodeType = qv::kNodeTypeDropDown;
    action->SetValue(value);
    action->m_cidCaption = NullCID;
    action->m_cidChangeEvent = qv::ChangeEventKeyOf(name);
    node->AddChildNode(action.Peek());
    action->SetChoices(GetErrorActionList().Peek());
  }
  return COptionNodePtr(node.Peek());
}

// Serves two callers' forms: an integer names the group directly, while PR_SOURCE brings a stored
// node whose name is parsed, so a stored error_group_5 comes back as a new group 5. Malformed
// input is reported and leaves the out list as it was.
void CAssociationSettings::CreateErrorGroupOption(DaValueList& in, DaValueList& out) {
  if (in.IsEmpty() || !qv::OptionNodeOf(in[0]) || in.Count() < 2) {
    QV_GENERAL_ERROR("CAssociationSettings::CreateErrorGroupOption");
    return;
  }
  int32_t group = 0;
  if (in[1].IsInteger()) {
    group = static_cast<int32_t>(in[1].GetInt());
    // Group 0 is the permanent row, so it cannot be asked for as an added group.
    if (group == 0) {
      QV_GENERAL_ERROR("CAssociationSettings::CreateErrorGroupOption");
      return;
    }
  } else if (in[1].IsKeyEqual(PR_SOURCE) && in.Count() >= 3 && qv::OptionNodeOf(in[2])) {
    // A stored child the rebuilt list lacks: only stored error groups come back.
    group = ParseErrorGroupNumber(qv::OptionNodeOf(in[2])->NameText());
    // Zero stands for a foreign name as well as for error_group_0, so neither a header row nor a
    // stored permanent row is made a second time here.
    if (group == 0) {
      out.Add(COMMAND_IGNORE);
      return;
    }
  } else {
    QV_GENERAL_ERROR("CAssociationSettings::CreateErrorGroupOption");
    return;
  }
  const COptionNodePtr created = CreateErrorGroupNode(group);
  if (QV_CHECK(created.Peek() != nullptr)) out.Add(DaValue::Strong(created.Peek()));
}

// Rows whose name parses to 0 stay, which keeps the header and the permanent group; the permanent
// group's own actions are not touched. A page without an error list is passed over silently.
void CAssociationSettings::SetDefaultErrorPage(COptionNode* page) {
  const COptionNodePtr errorsPage = page->GetByName("errors_form");
  const COptionNodePtr list =
      errorsPage.Peek() ? errorsPage.Peek()->GetByName("ErrorList") : COptionNodePtr();
  if (!list.Peek()) return;
  if (!list.Peek()->GetChildList()) {
    QV_GENERAL_ERROR("CAssociationSettings::SetDefaultErrorPage");
    return;
  }
  for (const COptionNodePtr& child : list.Peek()->ChildNodes())
    if (child.Peek() && ParseErrorGroupNumber(child.Peek()->NameText()) != 0)
      list.Peek()->RemoveChildNode(child.Peek());
}

// A loaded list without the permanent group has the merge take it out of the
// rebuilt one: it goes back after the header row.
void CAssociationSettings::KeepPermanentErrorGroup() {
  // The permanent row is recognised by its pointer, not its name. For a list of header, group 7,
  // group 11 the row goes in before group 7; if the header is last or absent, it is appended.
  COptionNode* list = ErrorList.GetSafeFuncPtr();
  COptionNode* permanent = error_group_0.GetSafeFuncPtr();
  const std::vector<COptionNodePtr> children = list->ChildNodes();
  for (const COptionNodePtr& child : children)
    if (child.Peek() == permanent) return;
  COptionNode* header = empty_mode_definition.GetSafeFuncPtr();
  COptionNode* before = nullptr;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].Peek() == header)
      before = i + 1 < children.size() ? children[i + 1].Peek() : nullptr;
  if (before)
    list->InsertChildNode(permanent, before);
  else
    list->AddChildNode(permanent);
}

void CAssociationSettings::UpgradeErrorGroups(COptionNode* loaded) {
  if (!loaded) return;
  const COptionNodePtr olderList = loaded->GetByName("ErrorList");
  // Five children mark the older form, but a newer list can have five as well. That does no harm:
  // it has no entry with the older names, so the loop ends at its first row without adding a
  // group.
  if (!olderList.Peek() || olderList.Peek()->ChildNodes().size() != kOlderErrorListSize) return;
  COptionNode* list = ErrorList.GetSafeFuncPtr();
  for (const OlderErrorEntry& older : kOlderErrorEntries) {
    // A group already present ends the whole upgrade rather than skipping one row, so a second
    // pass over the same settings stops at group 7 and adds nothing twice.
    if (HasChildNamed(list, MakeErrorGroupName(older.group))) break;
    const COptionNodePtr entry = olderList.Peek()->GetByName(older.entry);
    if (!entry.Peek()) break;
    const COptionNodePtr group = CreateErrorGroupNode(older.group);
    if (!group.Peek()) break;
    list->AddChildNode(group.Peek());
    CopyErrorGroupAction(group.Peek()->GetChildNodeByIndex(0).Peek(), entry.Peek(),
                         older.manualAction);
    CopyErrorGroupAction(group.Peek()->GetChildNodeByIndex(1).Peek(), entry.Peek(),
                         older.automaticAction);
  }
}
