/*
 * Adds, copies, removes and renames jobs from the menu. Each ExecuteImpl first calls
 * ShowAdminSettingsMessage and stops if it returns true, before it looks up anything to change.
 * The work itself is handed on: the profile runner creates, clones and removes, while the profile
 * window handles renaming. New and cloned jobs then pass through Select, which makes them the
 * window's active job.
 */
#include "ui/menus/JobManagementItems.h"

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "ui/menus/ProfileWindowBox.h"
#include "ui/profile/ProfileHandle.h"

QV_REGISTER_CLASS(CMenuItemNewAssociation)
QV_REGISTER_CLASS(CMenuItemCloneAssociation)
QV_REGISTER_CLASS(CMenuItemRemoveAssociation)
QV_REGISTER_CLASS(CMenuItemRenameAssociation)

namespace {

// The toolbar's icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  kIconNewAssociation = 377,
  kIconRemoveAssociation = 374,
};

// The copy or the new job becomes the profile window's selection.
void Select(CSlnDoProfileSync& runner, CSlnDoAssocSync* job, const CSPtr& window) {
  // Does nothing when the runner returned no job or no window is open, so callers pass both on
  // untested.
  if (job && window) runner.SetActiveAssociationByDefault(job, nullptr, DaValue(window));
}

// Yes only from the user: a window without a frame cannot ask, which is No.
bool UserConfirmsRemoval(CSlnDoAssocSync& job) {
  return qv::menus::ProfileWindowUserSaysYes(
      GetLocText1(CID("remove_job_message"), job.GetAssocName()));
}

}  // namespace

void CMenuItemNewAssociation::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  SetCaptionKey(CID("menu_Add New"));
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = kIconNewAssociation;
}

void CMenuItemNewAssociation::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  // The window is required before anything is created, so no job is made that could not be
  // selected.
  const CSPtr window = runner ? GetCurrentProfileWnd() : CSPtr();
  if (!window) return;
  const CSPtr heldRunner(runner);
  const CTTPtr<CSlnDoAssocSync> job = runner->CreateNewAssoc();
  Select(*runner, job.Peek(), window);
}

void CMenuItemCloneAssociation::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  SetCaptionKey(CID("menu_Clone_Assoc"));
  m_UserCommandID = GetClassKey();
}

void CMenuItemCloneAssociation::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  CSlnDoProfileSync* runner = FindProfileRunner();
  // A missing job or runner is reported here, whereas the other items return without an error.
  if (!job.Peek() || !runner) {
    QV_GENERAL_ERROR("CMenuItemCloneAssociation::ExecuteImpl");
    return;
  }
  const CSPtr heldRunner(runner);
  const CTTPtr<CSlnDoAssocSync> copy = runner->CloneAssociation(job.Peek());
  // The window is looked up after copying because the copy does not depend on it. Without one, the
  // copy is made but not selected.
  Select(*runner, copy.Peek(), GetCurrentProfileWnd());
}

void CMenuItemRemoveAssociation::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  SetCaptionKey(CID("menu_Remove"));
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = kIconRemoveAssociation;
}

int CMenuItemRemoveAssociation::IsEnabled() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  // Depends on the number of jobs alone, not on the bound job: with 1 job the entry is disabled,
  // with 2 it is enabled.
  return profile && profile->GetCount() > 1 ? 1 : 0;
}

void CMenuItemRemoveAssociation::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!job.Peek() || !runner) return;
  // The runner and the job stay referenced while the question waits for the user, as both are used
  // after the answer.
  const CSPtr heldRunner(runner);
  if (UserConfirmsRemoval(*job.Peek())) runner->RemoveAssoc(job.Peek());
}

void CMenuItemRenameAssociation::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  SetCaptionKey(CID("menu_Rename"));
  m_UserCommandID = GetClassKey();
}

void CMenuItemRenameAssociation::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  // The window is sought only for a live job, so the single test below covers both conditions.
  const CSPtr window = job.Peek() ? GetCurrentProfileWnd() : CSPtr();
  if (window) InvokeDef(window.Get(), M_AskNewAssocName, DaValue(CSPtr(job.Peek())));
}
