// A job's error handling page in the options window: the error groups with
// their actions, a link that adds one of the 16 numbered groups while one is
// missing, and on each numbered group a link that deletes it.
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionHandle.h"

namespace {

// EnsureAddErrorGroupNode looks for this name before creating the link, so a list never gets a
// second one, and the add handler finds the link by it again to remove it.
constexpr char kAddGroup[] = "add_new_error_group";

// Compares the parent's own children only and returns the first match; null entries are skipped,
// and no match gives a null pointer.
COptionNodePtr DirectChild(COptionNode* parent, std::string_view name) {
  for (const COptionNodePtr& child : parent->ChildNodes())
    if (child.Peek() && child->NameText() == name) return child;
  return COptionNodePtr();
}

}  // namespace

void COptionHandle::InitializeErrorHandling(COptionNode* jobTree) {
  constexpr const char* kPlace = "COptionHandle::InitializeErrorHandling";
  const COptionNodePtr list = jobTree ? jobTree->GetByName("ErrorList") : COptionNodePtr();
  if (!list.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Counted before the link is created, because the count decides both where the unspecified group
  // goes and whether the link is needed at all.
  const int32_t numbered = CountNumberedErrorGroups(list.Peek());
  // With at least one numbered group the unspecified one, number 0, goes to the end of the list;
  // with none it stays where it is.
  if (numbered != 0)
    if (const COptionNodePtr unspecified = DirectChild(list.Peek(), MakeErrorGroupName(0));
        unspecified.Peek())
      list->MoveNodeLast(unspecified.Peek());
  if (numbered != kErrorGroupCount && !EnsureAddErrorGroupNode(list.Peek())) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // This handler sits on the list and adds the chosen group, while the link itself only gets the
  // menu's handler. That is why the pressed node in OnClick_AddNewErrorGroup_Button is the list
  // and not the link.
  list->SetClickHandler(m_spOnClickAddErrorGroup.Get());
  for (const COptionNodePtr& group : list->ChildNodes())
    InitializeErrorHandling_AddButtonToRemoveGroup(group.Peek());
}

// Goes by names: a child whose name parses to 0 is not counted, so the unspecified group does not
// fill one of the 16 places.
int32_t COptionHandle::CountNumberedErrorGroups(COptionNode* list) {
  int32_t count = 0;
  for (const COptionNodePtr& child : list->ChildNodes())
    if (child.Peek() && ParseErrorGroupNumber(child->NameText()) != 0) ++count;
  return count;
}

bool COptionHandle::EnsureAddErrorGroupNode(COptionNode* list) {
  if (DirectChild(list, kAddGroup).Peek()) return true;
  // A null "before" node puts the link first, which moves the column header to index 1; the add
  // handler relies on these positions.
  const COptionNodePtr link =
      list->CreateChildNodeBefore(nullptr, C_COptionNode, kAddGroup, qv::options::kNodeTypeActionLink,
                                  CID("option_add_new_error_group"), NullCID, "");
  if (!link.Peek()) return false;
  link->LocalizeRecursive();
  link->SetClickHandler(m_spOnClickAddErrorGroupMenu.Get());
  return true;
}

// It does not look for an earlier delete link, so a group should pass here once: during the page's
// setup or right after it was added. Children whose names parse to 0 return without a link and
// without an error.
void COptionHandle::InitializeErrorHandling_AddButtonToRemoveGroup(COptionNode* group) {
  constexpr const char* kPlace = "COptionHandle::InitializeErrorHandling_AddButtonToRemoveGroup";
  if (!group) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (ParseErrorGroupNumber(group->NameText()) == 0) return;
  const COptionNodePtr link =
      group->CreateChildNode(C_COptionNode, "delete_error_group", qv::options::kNodeTypeActionLink,
                             CID("option_delete_error_group"), NullCID, "");
  if (!link.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  link->LocalizeRecursive();
  link->SetClickHandler(m_spOnClickDeleteErrorGroup.Get());
}

void COptionHandle::OnClick_AddNewErrorGroup_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_AddNewErrorGroup_Button";
  COptionNode* list = qv::options::PressedNode(in, kPlace);
  if (!list) return;
  // Keeps the list alive while its children change and the view is redrawn.
  const COptionNodePtr held(list);
  const std::vector<COptionNodePtr> children = list->ChildNodes();
  // The list must hold at least the add link at 0 and the header at 1. Index 2, if there is one,
  // is the first group and becomes the node to insert before.
  if (children.size() < 2 || !children[1].Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNodePtr group;
  {
    // The hold ends with this block, before the new group is localised and gets its delete link.
    const qv::options::HeldChanges hold(list, qv::options::HeldChanges::kTellOnce);
    // Right after the column header: first among the groups.
    const DaValueList chosen = in;
    group = list->AddNewChild(&chosen, children.size() > 2 ? children[2].Peek() : nullptr);
  }
  if (!group.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  group->LocalizeRecursive();
  InitializeErrorHandling_AddButtonToRemoveGroup(group.Peek());
  // With 15 groups present the new one makes 16, so the link goes; below that it stays.
  if (CountNumberedErrorGroups(list) == kErrorGroupCount)
    if (const COptionNodePtr link = DirectChild(list, kAddGroup); link.Peek())
      list->RemoveChildNode(link.Peek());
  RefreshView(list, 0);
}

void COptionHandle::OnClick_DeleteErrorGroup_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_DeleteErrorGroup_Button";
  COptionNode* link = qv::options::PressedNode(in, kPlace);
  if (!link) return;
  const COptionNodePtr group = link->GetParent();
  if (!group.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (ParseErrorGroupNumber(group->NameText()) == 0) return;
  const COptionNodePtr list = group->GetParent();
  if (!list.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // If the removal fails the page is left as it was. After a removal the link is ensured again:
  // going from 16 groups to 15 recreates it, and in other cases the existing one is found.
  if (!list->RemoveChildNode(group.Peek())) return;
  EnsureAddErrorGroupNode(list.Peek());
  RefreshView(list.Peek(), 0);
}
