// What the job's buttons and the system task option do: the system task of
// the job, and the folders of the user's locations for replaced and deleted
// files.
#include "app/WindowsTaskScheduler.h"
#include "engine/SlnDoChildrenSync.h"
#include "framework/GeneralError.h"
#include "framework/Globals.h"
#include "framework/StringObjects.h"
#include "settings/AssociationSettings.h"
#include "ui/FolderBrowser.h"
#include "ui/OptionHandle.h"

namespace {

// Null when the owner is gone, marked destroyed or of another class, so each handler tests the
// result before using it.
CSlnDoAssocSync* OwningJob(const CWPtr& owner) {
  CFunc* job = owner.Get();
  return job && !job->IsDestroyed() ? dynamic_cast<CSlnDoAssocSync*>(job) : nullptr;
}

CTTPtr<CWindowsTaskScheduler> NewTaskScheduler() {
  CTTPtr<CWindowsTaskScheduler> scheduler;
  scheduler.MakeNew();
  return scheduler;
}

}  // namespace

void CAssociationSettings::OnClick_WTS_scheduler_Button(DaValueList&, DaValueList&) {
  CSlnDoAssocSync* job = OwningJob(m_wpOwner);
  if (!job) return;
  NewTaskScheduler()->RegisterTask(job->m_AssocID, job->GetAssocName());
}

// Acts only when the option has become 0, by deleting the job's task. Switching it on registers
// nothing here; that is left to the button's handler.
void CAssociationSettings::MOnusing_WTS_schedulerChanged(DaValueList&, DaValueList&) {
  CSlnDoAssocSync* job = OwningJob(m_wpOwner);
  if (using_WTS_scheduler->IntValue() != 0 || !job) return;
  NewTaskScheduler()->DeleteTask(job->m_AssocID);
}

// Finds the folder field by its place in the option tree: from the button in `in[0]` up to its
// parent, then to that parent's first child. Reordering those children would make the chosen path
// land in another option.
void CAssociationSettings::OnClick_user_policy_location_Button(DaValueList& in, DaValueList&) {
  COptionNode* button = in.IsEmpty() ? nullptr : qv::OptionNodeOf(in[0]);
  const COptionNodePtr choice = button ? button->GetParent() : COptionNodePtr();
  const COptionNodePtr folder =
      choice.Peek() ? choice.Peek()->GetChildNodeByIndex(0) : COptionNodePtr();
  if (!folder.Peek()) {
    QV_GENERAL_ERROR("CAssociationSettings::OnClick_user_policy_location_Button");
    return;
  }
  const int32_t fieldType = folder.Peek()->m_nNodeType;
  // A first child that is no edit field is passed over without an error, unlike a missing one.
  if (fieldType != qv::kNodeTypeEdit && fieldType != qv::kNodeTypeChoiceEdit) return;
  const DaValue held = LookupGlobalObject(COptionHandle::ClassKey());
  auto* options = held.IsObject() && !held.GetPtr()->IsDestroyed()
                      ? dynamic_cast<COptionHandle*>(held.GetPtr())
                      : nullptr;
  if (!options) {
    QV_GENERAL_ERROR("CAssociationSettings::OnClick_user_policy_location_Button");
    return;
  }
  if (options->GetWindow() == qv::kNoWindow) return;
  std::string path = folder.Peek()->ValueText();
  // A false result leaves the option as it was.
  if (!BrowseForLocalFolder(options->GetWindow(), 0, path)) return;
  // The option gets the path first, then the view is refreshed with the same text.
  folder.Peek()->SetValue(path);
  options->RefreshView(folder.Peek(), DaValue(NewStringObject(path)));
}
