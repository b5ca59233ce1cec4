// The menu bar's Job drop-down: the selected job's own menu, then one entry
// per job of the profile that selects it.
#include "engine/job/JobKeys.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/containers/CollectionObject.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuBuilder.h"
#include "ui/profile/ProfileHandle.h"

namespace qv::menus {
namespace {

// The window selects a job by the object ID the page knows it by.
CSPtr PageIdOfJob(CFunc* job) {
  return NewStringObject(IDToHexText(CID(CThreadGlobals::Instance().FuncToID(job))));
}

}  // namespace

bool CreateAssociationSubMenuMenu(const CWPtr& window, CFunc* object, CMenuItemPopup& root) {
  const DaValue selected = InvokeGet(object, M_GetSelectedAssoc);
  if (HasPendingError() || !selected.GetPtr()) return false;
  // The job's own menu comes from the builder's dispatch on its class.
  const CTTPtr<CCreateMenuItemByObject> builder(
      CreateObjectByClassKey(CCreateMenuItemByObject::ClassKey()));
  if (!builder.Peek() ||
      !builder.Peek()->CreateMenuByKey(window, NullCID, selected.GetPtr(), nullptr, root))
    return false;
  AppendMenuSeparator(root);
  const DaValue profile = InvokeGet(object, M_GetProfile);
  if (HasPendingError()) return false;
  if (!profile.GetPtr()) return true;
  const CSPtr heldProfile = profile.GetSPtr();
  DaValue job = InvokeGet(profile.GetPtr(), M_GetFirstItem);
  if (HasPendingError()) return false;
  while (CFunc* current = job.GetPtr()) {
    std::string name;
    GetStringObjectText(InvokeGet(current, M_GetAssocName), name);
    // A job whose entry fails is left out; the others still come.
    if (AppendSelectAssocMenuItem(root, window, NewStringObject(name),
                                  DaValue(PageIdOfJob(current))) &&
        current == selected.GetPtr())
      GetLastMenuItem(root)->m_nCheckedMenuItem = 1;
    job = InvokeGet1(profile.GetPtr(), M_GetNextItem, job);
  }
  return true;
}

}  // namespace qv::menus
