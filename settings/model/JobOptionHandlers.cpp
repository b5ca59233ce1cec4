// What the job's buttons and the system task option do: the system task of
// the job, and the folders of the user's locations for replaced and deleted
// files.
#include <atomic>

#include "framework/errors/GeneralError.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/JobOptionActions.h"

namespace qv {
namespace {

// Null until a layer installs something, which is why the handlers below test what they load. The
// pointers are not owned: nothing here deletes the installed object, so it has to outlive its last
// use.
std::atomic<IJobSystemTask*> g_systemTask{nullptr};
std::atomic<UserLocationChooser> g_locationChooser{nullptr};

}  // namespace

void SetJobSystemTask(IJobSystemTask* task) { g_systemTask = task; }
IJobSystemTask* JobSystemTask() { return g_systemTask.load(); }
void SetUserLocationChooser(UserLocationChooser chooser) { g_locationChooser = chooser; }
UserLocationChooser GetUserLocationChooser() { return g_locationChooser.load(); }

}  // namespace qv

void CAssociationSettings::OnClick_WTS_scheduler_Button(DaValueList&, DaValueList&) {
  qv::IJobSystemTask* task = qv::JobSystemTask();
  if (task && m_wpOwner.Get()) task->Register(m_wpOwner.Get());
}

// Only switching the option off has an effect here. Any non-zero value returns early, and
// registering is left to the button's handler above.
void CAssociationSettings::MOnusing_WTS_schedulerChanged(DaValueList&, DaValueList&) {
  qv::IJobSystemTask* task = qv::JobSystemTask();
  if (using_WTS_scheduler->IntValue() != 0 || !task || !m_wpOwner.Get()) return;
  task->Delete(m_wpOwner.Get());
}

void CAssociationSettings::OnClick_user_policy_location_Button(DaValueList& in, DaValueList&) {
  COptionNode* button = in.IsEmpty() ? nullptr : qv::OptionNodeOf(in[0]);
  const COptionNodePtr choice = button ? button->GetParent() : COptionNodePtr();
  // The folder field is found by position: it must stay the first child of the button's parent, or
  // the chooser gets the wrong node.
  const COptionNodePtr folder =
      choice.Peek() ? choice.Peek()->GetChildNodeByIndex(0) : COptionNodePtr();
  // Reached when the call has no argument, the button has no parent or the parent has no child.
  if (!folder.Peek()) {
    QV_GENERAL_ERROR("CAssociationSettings::OnClick_user_policy_location_Button");
    return;
  }
  const int32_t fieldType = folder.Peek()->m_nNodeType;
  // A first child that is no edit field is passed over without an error.
  if (fieldType != qv::kNodeTypeEdit && fieldType != qv::kNodeTypeChoiceEdit) return;
  if (const qv::UserLocationChooser choose = qv::GetUserLocationChooser()) choose(folder.Peek());
}
