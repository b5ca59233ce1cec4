/*
 * Builds a sub-menu of job group entries from the sync group list of a runner's profile.
 * CreateSubMenuGroupActions appends and captions the popup, walks the list and hands each group's
 * name to AppendMenuItemOfClass, which makes one entry of the requested class. Missing objects and
 * refused entries are reported here as General Errors, so a caller only has to look at the result.
 */
#include "ui/menus/GroupActionsSubMenu.h"

#include <string>

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "framework/containers/UnivList.h"
#include "framework/core/CachedCast.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"

template <std::derived_from<CMenuItemCommandGroup> GroupItem>
bool AppendMenuItemOfClass(CMenuItemPopup& popup, const CWPtr& groupName) {
  const CTTPtr<GroupItem> item = qv::menus::NewItem<GroupItem>();
  std::string name;
  if (!GetStringObjectText(DaValue(groupName.Lock()), name) || name.empty()) return false;
  // Caption and group are one string object of the entry's own.
  item.Peek()->SetGroup(NewStringObject(name));
  popup.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(item.Peek()));
  // The entry is in the popup by now, so false here means that an error is pending, not that
  // nothing was appended.
  return !HasPendingError();
}

template <std::derived_from<CMenuItemCommandGroup> GroupItem>
bool CreateSubMenuGroupActions(CMenuItemPopup& parent, CSlnDoProfileSync* runner,
                               const CID& caption) {
  constexpr const char* kPlace = "CreateSubMenuGroupActions";
  if (!runner) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CMenuItemPopup& groups = qv::menus::AppendNewItem<CMenuItemPopup>(parent);
  groups.SetCaptionKey(caption);
  CSyncProfileDoc* profile = runner->GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CUnivList* list = profile->m_spSyncGroup.Peek();
  if (!list) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // GetNext returns the current element and moves the position on; it is the loop's only step, so
  // it has to run exactly once per round.
  for (Position position = list->GetHeadPosition(); position;) {
    auto* group = LiveCast<CSyncGroupDoc>(list->GetNext(position).GetPtr());
    if (!group) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    if (!AppendMenuItemOfClass<GroupItem>(groups, CWPtr(group->m_spGroupName.Get()))) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
  }
  // Set only after the whole list was read; an early return leaves the popup's enabled state as it
  // was created.
  groups.m_nEnabledMenuItem = groups.m_Items.empty() ? 0 : 1;
  return true;
}

// The template bodies are in this source file and the header only declares them. Another entry
// class needs its own pair of instantiations here, or its callers will not link.
template bool AppendMenuItemOfClass<CMenuItemAnalyzeSpecifiedGroup>(CMenuItemPopup&, const CWPtr&);
template bool AppendMenuItemOfClass<CMenuItemSynchronizeSpecifiedGroup>(CMenuItemPopup&,
                                                                        const CWPtr&);
template bool CreateSubMenuGroupActions<CMenuItemAnalyzeSpecifiedGroup>(CMenuItemPopup&,
                                                                        CSlnDoProfileSync*,
                                                                        const CID&);
template bool CreateSubMenuGroupActions<CMenuItemSynchronizeSpecifiedGroup>(CMenuItemPopup&,
                                                                            CSlnDoProfileSync*,
                                                                            const CID&);
