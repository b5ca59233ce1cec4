// A warning or error mode changed, in the options window or by a merge of
// edited settings: the job owning the settings hears it with the mode node,
// so that the messages waiting for that rule are answered the way the new
// mode answers them.
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/model/SettingsKeys.h"

namespace {

void Follow(COptionNode* mode, CSettingsHandler* handler) {
  if (mode && !mode->m_cidChangeEvent.IsNull())
    AddEventHandler(mode, mode->m_cidChangeEvent, handler);
}

// "error_group_<n>", not the list's heading row.
bool IsErrorGroup(const COptionNode& node) {
  const std::string name = node.NameText();
  return name == MakeErrorGroupName(ParseErrorGroupNumber(name));
}

}  // namespace

// Subscribing again changes nothing, so every rebuild of the tree may call it.
void CAssociationSettings::FollowModeNodes() {
  for (COptionNode* mode : {static_cast<COptionNode*>(warning_man_important_file.Peek()),
                            static_cast<COptionNode*>(warning_aut_important_file.Peek()),
                            static_cast<COptionNode*>(warning_man_deletion_file.Peek()),
                            static_cast<COptionNode*>(warning_aut_deletion_file.Peek()),
                            static_cast<COptionNode*>(warning_man_difference_file.Peek()),
                            static_cast<COptionNode*>(warning_aut_difference_file.Peek()),
                            static_cast<COptionNode*>(warning_man_other.Peek()),
                            static_cast<COptionNode*>(warning_aut_other.Peek())})
    Follow(mode, m_WarningModeHandler.Peek());
  if (COptionNode* list = ErrorList.Peek())
    for (const COptionNodePtr& group : list->ChildNodes()) FollowErrorGroupModes(group.Peek());
}

void CAssociationSettings::FollowErrorGroupModes(COptionNode* group) {
  if (!group || !IsErrorGroup(*group)) return;
  for (const COptionNodePtr& mode : group->ChildNodes())
    Follow(mode.Peek(), m_ErrorModeHandler.Peek());
}

void CAssociationSettings::OnErrorGroupAdded(DaValueList& in, DaValueList&) {
  // Told before a merge copies the group's values in, so those changes count.
  if (!in.IsEmpty()) FollowErrorGroupModes(qv::OptionNodeOf(in[0]));
}

void CAssociationSettings::OnErrorModeChanged(DaValueList& in, DaValueList&) {
  TellOwner(in, M_OnErrorSettingsChanged);
}

void CAssociationSettings::OnWarningModeChanged(DaValueList& in, DaValueList&) {
  TellOwner(in, M_OnWarningSettingsChanged);
}

void CAssociationSettings::TellOwner(const DaValueList& in, const CID& event) {
  CFunc* owner = m_wpOwner.Get();
  COptionNode* mode = qv::OptionNodeOf(in.LookupByKey(PR_Sender));
  if (!owner || owner->IsDestroyed() || !mode) return;
  Invoke1(owner, event, PR_Def, DaValue::Strong(mode));
}
