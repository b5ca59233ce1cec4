// Job options that take effect at once: versioning policies, filters, and the
// error and warning modes, which answer the messages waiting for them.
#include "engine/collection/MessageFunctors.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/triggers/JobOptions.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/options/BaseSettings.h"

namespace {

// Only kAsk has no action below: the waiting messages stay for the user.
enum class Mode : int64_t { kStop = 0, kAsk = 1, kFirstAnswer = 2, kSecondAnswer = 3 };

// The mode node "PR_Def" names and its new mode; false when there is none.
COptionNode* ChangedModeNode(const DaValueList& in, const char* place) {
  DaValue value;
  if (!RequiredDef(in, value)) return nullptr;
  CFunc* object = value.GetPtr();
  auto* node = LiveCast<COptionNode>(object);
  if (!node) QV_GENERAL_ERROR(place);
  return node;
}

// A node that holds no number gives -1, which matches none of the modes, so the change has no
// further effect.
int64_t ModeOf(COptionNode& node) {
  auto* number = dynamic_cast<CIntOptionNode*>(&node);
  return number ? number->IntValue() : -1;
}

// The waiting messages of the retry view, then of the important view.
template <typename Functor>
void AnswerWaitingMessages(CSlnDoAssocSync& job, const Functor& press) {
  // If answering the first view leaves an error pending, the second view is not touched, and the
  // error goes on to the caller.
  press.RunOver(job.m_InformationMessagesOrderPtr);
  if (!HasPendingError()) press.RunOver(job.m_ImportantMessagesOrderPtr);
}

// Mode 0 stops the job, 2 and 3 answer the waiting messages of the mode
// node's parent (an error group, a warning) with the first or second answer.
template <typename Answer>
void ApplyModeChange(CSlnDoAssocSync& job, const DaValueList& in, const char* place,
                     const CID& firstAnswer, const CID& secondAnswer, Answer&& answer) {
  // Fired before the node is checked, so listeners hear of the change even when the message names
  // no usable node.
  job.FireEventByKey(M_OnSyncAssocChanged);
  COptionNode* node = ChangedModeNode(in, place);
  if (!node) return;
  const int64_t mode = ModeOf(*node);
  // Stopping concerns the whole job, so neither the parent nor the answer commands are needed.
  if (mode == static_cast<int64_t>(Mode::kStop)) {
    job.Stop();
    return;
  }
  // Asking, and the -1 of a node without a number, end here with the waiting messages unanswered.
  if (mode != static_cast<int64_t>(Mode::kFirstAnswer) &&
      mode != static_cast<int64_t>(Mode::kSecondAnswer))
    return;
  // The mode node says how to answer, its parent which messages are meant. The callback returns
  // false when the parent does not identify them, and that is reported like a missing parent.
  const COptionNodePtr parent = node->GetParent();
  const CID& command =
      mode == static_cast<int64_t>(Mode::kFirstAnswer) ? firstAnswer : secondAnswer;
  if (!parent.Peek() || !answer(*parent.Peek(), command)) QV_GENERAL_ERROR(place);
}

}  // namespace

QV_REGISTER_METHOD(CSlnDoAssocSync, OnChangePolicyChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnDeletePolicyChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onfilters_formChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnErrorSettingsChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnWarningSettingsChanged)

namespace qv {

// Options that are missing or have no change event are passed over. The error and warning modes
// are not in this list, so their handlers are not subscribed here.
void FollowOptionChanges(CAssociationSettings& settings, CSlnDoAssocSync& job) {
  for (const char* name :
       {"every_time_period_scheduler", "when_file_changed_scheduler", "drive_connected_scheduler",
        "using_idle_scheduler", "before_log_out_scheduler", "after_log_on_scheduler",
        "using_WTS_scheduler", "winner_tree_id", "propagate_deletion_state",
        "propagate_modification_state", "ChangePolicy", "DeletePolicy", "filters_form"}) {
    COptionNode* node = settings.OptionNode(name);
    if (node && !node->m_cidChangeEvent.IsNull())
      AddEventHandler(node, node->m_cidChangeEvent, &job);
  }
}

}  // namespace qv

// The 1 here and the 2 for deletion below are not the numbers of CSlnChangeVersioningPolicy, where
// kChangePolicy is 1 and kDeletePolicy is 0; do not exchange them.
void CSlnDoAssocSync::MOnChangePolicyChanged(DaValueList&, DaValueList&) {
  InitializeVersioningPolicy(1);
}

void CSlnDoAssocSync::MOnDeletePolicyChanged(DaValueList&, DaValueList&) {
  InitializeVersioningPolicy(2);
}

// The filters are part of what decides which items a job handles, so a change takes the same
// refresh as a new direction.
void CSlnDoAssocSync::MOnfilters_formChanged(DaValueList&, DaValueList&) {
  OnSyncItemSettingsChanged();
}

// Mode 2 skips and mode 3 retries the waiting messages of one error group, whose number is parsed
// from the name of the group's node.
void CSlnDoAssocSync::MOnErrorSettingsChanged(DaValueList& in, DaValueList&) {
  ApplyModeChange(*this, in, "CSlnDoAssocSync::MOnErrorSettingsChanged", COMMAND_SKIP,
                  COMMAND_RETRY, [&](COptionNode& group, const CID& answer) {
                    AnswerWaitingMessages(*this,
                                          PressButtonForErrorGroupMessages_Functor(
                                              ParseErrorGroupNumber(group.NameText()), answer));
                    return true;
                  });
}

// Mode 2 ignores and mode 3 excludes. The warning is identified by the integer its own node holds,
// not by its name, so a node of another type makes the callback fail and is reported.
void CSlnDoAssocSync::MOnWarningSettingsChanged(DaValueList& in, DaValueList&) {
  ApplyModeChange(*this, in, "CSlnDoAssocSync::MOnWarningSettingsChanged", COMMAND_IGNORE,
                  COMMAND_EXCLUDE, [&](COptionNode& warning, const CID& answer) {
                    auto* id = dynamic_cast<CIntOptionNode*>(&warning);
                    if (id)
                      AnswerWaitingMessages(
                          *this, PressButtonForWarningMessages_Functor(id->IntValue(), answer));
                    return id != nullptr;
                  });
}
