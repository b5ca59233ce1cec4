/*
 * Runs the context menu entries that edit lists in the option tree. PostConstruct gives an entry
 * its command identifier and, where the text is fixed, its caption; the two entries with an
 * Initialize get their caption there. ExecuteImpl starts from a held node and walks to a parent or
 * sibling if it needs one. It then either changes the tree itself and sends M_UpdateNode, or
 * passes the work on with M_ButtonPressed or M_AddAssocToGroup. A missing node that the command
 * depends on is reported, while a window that has gone ends the command silently.
 */
#include "ui/menus/OptionsWindowItems.h"

#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "settings/localisation/LocText.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionKeys.h"

QV_REGISTER_CLASS(CMenuItemDeleteFilter)
QV_REGISTER_CLASS(CMenuItemDeleteAllFilters)
QV_REGISTER_CLASS(CMenuItemAddNewFilter)
QV_REGISTER_CLASS(CMenuItemRenameGroup)
QV_REGISTER_CLASS(CMenuItemRemoveGroup)
QV_REGISTER_CLASS(CMenuItemAddAssocToGroup)
QV_REGISTER_CLASS(CMenuItemAddNewErrorGroup)

namespace {

// The caption keys of error groups 1 to 16.
constexpr const char* kErrorGroupCaptions[] = {
    "eh_file_not_found", "eh_file_locked",    "eh_file_too_large",   "eh_path_not_found",
    "eh_path_too_long",  "eh_path_invalid",   "eh_device_not_found", "eh_device_failure",
    "eh_disk_full",      "eh_disk_protected", "eh_network_failure",  "eh_too_many_conns",
    "eh_access_denied",  "eh_login_failure",  "eh_out_of_resources", "eh_cant_create_item",
};

// The position in the table is the group number less one: group 1 reads index 0,
// "eh_file_not_found", and group 16 reads index 15, "eh_cant_create_item". Group 0 becomes
// 4294967295 and, like 17, gets the unspecified caption. Inserting a key in the middle would shift
// the captions of the groups after it.
CID ErrorGroupCaption(uint32_t group) {
  const uint32_t index = group - 1;  // group 0 wraps past the table
  return index < std::size(kErrorGroupCaptions) ? CID(kErrorGroupCaptions[index])
                                                : CID("eh_unspecified_group");
}

// The group node of an entry opened on one of its children; null, reported, without one.
COptionNodePtr SenderParent(const COptionNodePtr& sender, const char* place) {
  const COptionNodePtr parent = sender.Peek() ? sender.Peek()->GetParent() : COptionNodePtr();
  if (!parent.Peek()) QV_GENERAL_ERROR(place);
  return parent;
}

}  // namespace

COptionNodePtr GetCollectionFiltersFromMoreNode(COptionNode* more) {
  const COptionNodePtr parent = more ? more->GetParent() : COptionNodePtr();
  if (!parent.Peek()) return {};
  const std::vector<COptionNodePtr> siblings = parent.Peek()->ChildNodes();
  // Starting at 2 keeps at - 2 from wrapping below zero. With the node as third child, at is 2 and
  // child 0 is returned; as first or second child it has no list two places before it and the
  // result is null.
  for (size_t at = 2; at < siblings.size(); ++at)
    if (siblings[at].Peek() == more) return siblings[at - 2];
  return {};
}

void CMenuItemOnOptionNode::Describe(const CID& caption) {
  // The class key doubles as the command identifier, so entries of different classes never share a
  // command.
  m_UserCommandID = GetClassKey();
  SetCaptionKey(caption);
}

void CMenuItemDeleteFilter::PostConstruct() {
  CMenuItemOnOptionNode::PostConstruct();
  Describe(CID("menu_delete_filter"));
}

void CMenuItemDeleteFilter::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemDeleteFilter::ExecuteImpl";
  const COptionNodePtr entry = SenderParent(m_SenderNodePtr, kPlace);
  if (!entry.Peek()) return;
  if (!entry.Peek()->GetChildList()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Only the first child of button type is pressed. Returning at once also means the children are
  // not walked any further after a handler that may have changed them. An entry without a button
  // is left as it is, with no report.
  for (const COptionNodePtr& child : entry.Peek()->ChildNodes()) {
    if (child.Peek() && child.Peek()->m_nNodeType == qv::kNodeTypeButton) {
      InvokeNoParams(child.Peek(), M_ButtonPressed);
      return;
    }
  }
}

void CMenuItemDeleteAllFilters::PostConstruct() {
  CMenuItemOnOptionNode::PostConstruct();
  Describe(CID("menu_delete_all_filters"));
}

void CMenuItemDeleteAllFilters::ExecuteImpl() {
  const COptionNodePtr list = GetCollectionFiltersFromMoreNode(m_SenderNodePtr.Peek());
  if (!list.Peek()) {
    QV_GENERAL_ERROR("CMenuItemDeleteAllFilters::ExecuteImpl");
    return;
  }
  if (list.Peek()->GetChildList()) list.Peek()->RemoveAllChildNodes();
  // This entry keeps no window pointer, so the window is looked up among the globals. The filters
  // are already removed by now; without a window just the update message is skipped.
  const DaValue window = LookupGlobalObject(C_COptionHandle);
  if (CFunc* handle = window.GetPtr()) InvokeDef(handle, M_UpdateNode, DaValue(CSPtr(list.Peek())));
}

void CMenuItemAddNewFilter::PostConstruct() {
  CMenuItemOnOptionNode::PostConstruct();
  Describe(CID("menu_add_new_filter"));
}

void CMenuItemAddNewFilter::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemAddNewFilter::ExecuteImpl";
  const COptionNodePtr parent = SenderParent(m_SenderNodePtr, kPlace);
  if (!parent.Peek()) return;
  // The button is found by position: the parent is asked for the item just before the sender.
  // Moving the two apart in the tree would make this entry press something else.
  const DaValue button =
      InvokeGet1(parent.Peek(), M_GetPrevItem, DaValue(CSPtr(m_SenderNodePtr.Peek())));
  CFunc* pressed = button.GetPtr();
  if (!pressed) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  InvokeNoParams(pressed, M_ButtonPressed);
}

void CMenuItemRenameGroup::PostConstruct() {
  CMenuItemOnGroup::PostConstruct();
  Describe(CID("menu_rename_group"));
}

void CMenuItemRenameGroup::ExecuteImpl() {
  CFunc* window = LiveCast<CFunc>(m_OptionWndWPtr.Get());
  if (!window) return;
  // Keeps the window alive through the dialog, which returns only with the user's answer; the raw
  // pointer is used again after it.
  const CSPtr heldWindow(window);
  const COptionNodePtr group = SenderParent(m_SenderNodePtr, "CMenuItemRenameGroup::ExecuteImpl");
  if (!group.Peek()) return;
  // The prompt travels under PR_Def and the group's present name under PR_Value. An answer that is
  // not a string object counts as no answer.
  const DaValue answer =
      InvokeGet3(window, M_CreateDialogToChangeString, PR_Def,
                 DaValue(NewStringObject(GetLocText(CID("rename_group_prompt")))), PR_Value,
                 DaValue(group.Peek()->GetName()));
  std::string name;
  if (!GetStringObjectText(answer, name) || name.empty()) return;
  // The name and the caption are stored separately, so both are set. The name is what the next
  // rename dialog is given, and changing one alone would let the two differ.
  group.Peek()->SetName(name);
  group.Peek()->m_spCaption = NewStringObject(name);
  InvokeDef(window, M_UpdateNode, DaValue(CSPtr(group.Peek())));
}

void CMenuItemRemoveGroup::PostConstruct() {
  CMenuItemOnGroup::PostConstruct();
  Describe(CID("menu_delete_group"));
}

void CMenuItemRemoveGroup::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemRemoveGroup::ExecuteImpl";
  CFunc* window = LiveCast<CFunc>(m_OptionWndWPtr.Get());
  if (!window) return;
  const CSPtr heldWindow(window);
  const COptionNodePtr group = SenderParent(m_SenderNodePtr, kPlace);
  // Two steps up: from the sender to its group, then from the group to the node that lists the
  // groups. When the first step fails it has already reported, and the second is not tried, so
  // there is one report.
  const COptionNodePtr groups = group.Peek() ? SenderParent(group, kPlace) : COptionNodePtr();
  if (!groups.Peek()) return;
  groups.Peek()->RemoveChildNode(group.Peek());
  // The update goes to the list that lost the child, as the group itself is no longer part of it.
  InvokeDef(window, M_UpdateNode, DaValue(CSPtr(groups.Peek())));
}

void CMenuItemAddAssocToGroup::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  // No caption yet: it depends on the job and is set by Initialize, which has to run before the
  // entry is shown.
  m_UserCommandID = GetClassKey();
}

int CMenuItemAddAssocToGroup::Initialize(const CWPtr& window, const COptionNodePtr& group,
                                         const CWPtr& job) {
  m_OptionWndWPtr = window;
  m_GroupNodePtr = group;
  // This branch leaves m_JobPtr null, and that null is what later makes ExecuteImpl return without
  // doing anything.
  if (!job.Get()) {
    SetCaptionKey(CID("menu_group_all_jobs_in_group"));
    return 1;
  }
  m_JobPtr = CTTPtr<CSlnDoAssocSync>(LiveCast<CSlnDoAssocSync>(job.Get()));
  if (!m_JobPtr.Peek()) {
    QV_GENERAL_ERROR("CMenuItemAddAssocToGroup::Initialize");
    return 0;
  }
  SetCaption(m_JobPtr.Peek()->GetAssocName());
  return 1;
}

void CMenuItemAddAssocToGroup::ExecuteImpl() {
  CFunc* window = LiveCast<CFunc>(m_OptionWndWPtr.Get());
  // Holding the job keeps the object but does not stop it from being marked gone while the menu is
  // open, hence the check at the moment of use.
  if (!m_JobPtr.Peek() || m_JobPtr.Peek()->IsGone() || !window) return;
  const CSPtr heldWindow(window);
  DaValueList in{PR_Def, DaValue(CSPtr(m_GroupNodePtr.Peek())), PR_Value,
                 DaValue(CSPtr(m_JobPtr.Peek()))};
  // The message key goes in after the named arguments, so the list reads PR_Def, group, PR_Value,
  // job, M_AddAssocToGroup.
  in.Add(M_AddAssocToGroup);
  DaValueList ignored;
  Invoke(window, in, ignored);
}

void CMenuItemAddNewErrorGroup::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = GetClassKey();
}

int CMenuItemAddNewErrorGroup::Initialize(const COptionNodePtr& errorList, uint32_t group) {
  m_nErrorGroup = group;
  m_ErrorListNodePtr = errorList;
  SetCaptionKey(ErrorGroupCaption(group));
  return 1;
}

void CMenuItemAddNewErrorGroup::ExecuteImpl() {
  if (!m_ErrorListNodePtr.Peek()) {
    QV_GENERAL_ERROR("CMenuItemAddNewErrorGroup::ExecuteImpl");
    return;
  }
  // The number is sent as given, without a range check: a group outside 1 to 16 was captioned as
  // unspecified but still reaches the handler under its own number.
  Invoke1(m_ErrorListNodePtr.Peek(), M_ButtonPressed, PR_Item, DaValue(int64_t{m_nErrorGroup}));
}
