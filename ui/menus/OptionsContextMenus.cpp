/*
 * Fills popup menus with the entries that fit an option node: a filter, the filter list, a job
 * group, the jobs a group lacks and the error groups a page lacks. The functions append to the
 * popup they are given and stop with false at the first failure, leaving the entries added so far
 * in place. The last two menus first collect what the node's parent already holds and then offer
 * the rest. A missing window, parent node or job map, where one is needed, is reported as a
 * general error.
 */
#include "ui/menus/OptionsContextMenus.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "framework/containers/UnivMap.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "messages/MessageItems.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/FilterClipboardItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/OptionsWindowItems.h"
#include "ui/options/OptionHandle.h"

namespace qv::menus {

namespace {

// The entry holds the node for as long as the menu lives.
template <std::derived_from<CMenuItemOnOptionNode> Item>
bool AppendOnNode(CMenuItemPopup& popup, COptionNode* node) {
  AppendNewItem<Item>(popup).m_SenderNodePtr = COptionNodePtr(node);
  // AppendNewItem returns a reference, which cannot show a failure, so the pending error is asked
  // instead.
  return !HasPendingError();
}

template <std::derived_from<CMenuItemOnGroup> Item>
bool AppendOnGroup(CMenuItemPopup& popup, const CWPtr& window, COptionNode* node) {
  Item& item = AppendNewItem<Item>(popup);
  item.m_OptionWndWPtr = window;
  item.m_SenderNodePtr = COptionNodePtr(node);
  return !HasPendingError();
}

// A group member names its job by the job ID's 32 digits; any other text
// names no job.
bool MemberJobID(const std::string& text, CID& id) {
  // 32 digits are two for each of 16 bytes. The length is tested before the digits are converted,
  // and `id` is left alone on false. The unsigned char matters because isxdigit is undefined for
  // negative values.
  if (text.size() != 32 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isxdigit(c) != 0;
      }))
    return false;
  id = HexStrToID(text, true);
  return true;
}

}  // namespace

bool CreateFilterContextMenu(COptionNode* node, CMenuItemPopup& root) {
  if (!AppendOnNode<CMenuItemDeleteFilter>(root, node)) return false;
  AppendMenuSeparator(root);
  return AppendOnNode<CMenuItemImportFilter>(root, node) &&
         AppendOnNode<CMenuItemExportFilter>(root, node);
}

bool CreateFiltersContextMenu(COptionNode* node, CMenuItemPopup& root) {
  if (!AppendOnNode<CMenuItemAddNewFilter>(root, node) ||
      !AppendOnNode<CMenuItemDeleteAllFilters>(root, node))
    return false;
  AppendMenuSeparator(root);
  return AppendOnNode<CMenuItemImportAllFilters>(root, node) &&
         AppendOnNode<CMenuItemExportAllFilters>(root, node);
}

bool CreateMoreGroupActionsContextMenu(const CWPtr& window, COptionNode* node,
                                       CMenuItemPopup& root) {
  // Both entries keep the window pointer, so a window that has gone is refused before anything is
  // appended.
  if (!window.Get()) {
    QV_GENERAL_ERROR("CreateMoreGroupActionsContextMenu");
    return false;
  }
  if (!AppendOnGroup<CMenuItemRenameGroup>(root, window, node)) return false;
  AppendMenuSeparator(root);
  return AppendOnGroup<CMenuItemRemoveGroup>(root, window, node);
}

bool CreateAddJobToGroupContextMenu(const CWPtr& window, COptionNode* node, CUnivMap* jobs,
                                    CMenuItemPopup& root) {
  // The menu is opened on a child of the group, so the group itself is the parent.
  const COptionNodePtr group = node ? node->GetParent() : COptionNodePtr();
  if (!jobs || !group.Peek()) {
    QV_GENERAL_ERROR("CreateAddJobToGroupContextMenu");
    return false;
  }
  std::set<CID, CIDByteOrder> members;
  for (const COptionNodePtr& member : group.Peek()->ChildNodes()) {
    CID id;
    // Children of other node types, and members whose text is no job ID, do not count as held
    // jobs.
    if (member.Peek() && member.Peek()->m_nNodeType == options::kNodeTypeGroupMember &&
        MemberJobID(member.Peek()->ValueText(), id))
      members.insert(id);
  }
  bool offered = false;
  for (Position position = jobs->GetStartPosition(); position;) {
    DaValue id, job;
    jobs->GetNextAssoc(position, id, job);
    CFunc* live = LiveObjectOf(job);
    // Leaves out jobs that no longer exist and jobs the group already holds. A map entry whose ID
    // is not a key cannot be compared, so its job is offered.
    if (!live || (id.IsKey() && members.count(id.GetKey()))) continue;
    if (!AppendMenuItemOfClass<CMenuItemAddAssocToGroup>(root, window, group, CWPtr(live)))
      return false;
    offered = true;
  }
  // With jobs A and B both in the group, the loop offers nothing and this single entry, with
  // neither group nor job, is added. An empty map ends here too.
  return offered ||
         AppendMenuItemOfClass<CMenuItemAddAssocToGroup>(root, window, COptionNodePtr(), CWPtr());
}

bool CreateAddGroupOfErrorContextMenu(COptionNode* node, CMenuItemPopup& root) {
  const COptionNodePtr page = node ? node->GetParent() : COptionNodePtr();
  if (!page.Peek()) {
    QV_GENERAL_ERROR("CreateAddGroupOfErrorContextMenu");
    return false;
  }
  std::set<std::string> present;
  for (const COptionNodePtr& child : page.Peek()->ChildNodes())
    if (child.Peek()) present.insert(child.Peek()->NameText());
  // Groups are matched by their node names. If the page has nodes for groups 1 and 3, the entries
  // are 2 and then 4 onwards, in ascending order; a page with all of them leaves the popup
  // unchanged and still returns true.
  for (int32_t group = 1; group <= kErrorGroupCount; ++group)
    if (!present.count(MakeErrorGroupName(group)) &&
        !AppendMenuItemOfClass<CMenuItemAddNewErrorGroup>(root, page, static_cast<uint32_t>(group)))
      return false;
  return true;
}

}  // namespace qv::menus
