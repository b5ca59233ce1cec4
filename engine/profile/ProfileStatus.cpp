// What the profile runner does for all jobs at once: user commands, the
// profile's and the groups' status derived from the jobs', the profile's user
// messages, the idle-detection switch and a folder's path changed from a
// window.
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/IdleDetectionSwitch.h"
#include "engine/profile/JobValue.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "messages/UserMessage.h"
#include "settings/options/IntOptionNode.h"

// Works on the runner's jobs as a whole. User commands go out to one job or to each of them, and
// status flows back: a job's change makes the runner recompute its own flag of that kind, from
// which the aggregated status is derived, while a group takes the highest status of its members.
// Messages for the user pass through AddUserMessage, which picks an error box or an event. The
// walks run over the profile document, so without one there is nothing to command and the status
// is 0.
QV_REGISTER_METHOD(CSlnDoProfileSync, SetProfileUserCommand)
QV_REGISTER_METHOD(CSlnDoProfileSync, SetAssocUserCommand)
QV_REGISTER_METHOD(CSlnDoProfileSync, UpdatePowerManagerEvent)
QV_REGISTER_METHOD(CSlnDoProfileSync, SafeChangeTreePathAndUpdateProfile)

namespace {

using qv::profile::JobIn;

// Guards the index into m_StatusAttributes; valid kinds run from 0 to kStatusKinds - 1.
bool IsKnownKind(int32_t kind) { return kind >= 0 && kind < CSlnDoProfileSync::kStatusKinds; }

// A job without settings or without the option counts as not using it.
bool UsesIdleScheduling(CSlnDoAssocSync& job) {
  CAssociationSettings* settings = job.m_Settings.Peek();
  CIntOptionNode* option = settings ? settings->using_idle_scheduler.Peek() : nullptr;
  return option && option->IntValue() != 0;
}

}  // namespace

void CSlnDoProfileSync::AddUserMessage(const CSPtr& message, int32_t) {
  auto* userMessage = dynamic_cast<CUserMessage*>(message.Get());
  if (!userMessage) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::AddUserMessage");
    return;
  }
  // A question of the read that loads the profile: the load reports the
  // failure itself, once, and asks nothing.
  if (m_bLoading) {
    CSlnSerializeFunc* serializer = GetProfileSerializer();
    CSlnIOOperation* worker = serializer ? serializer->m_spSlnWorkHorse.Peek() : nullptr;
    // Only the worker's own question is dropped; other messages raised during the load are still
    // shown.
    if (worker && worker->QuestionMessage().Peek() == userMessage) return;
  }
  // An error goes to the box alone: no event is fired for it.
  if (userMessage->m_Severity >= CUserMessage::kSeverityError) {
    userMessage->ShowErrorBox();
    return;
  }
  DaValueList event{PR_UserMessage, DaValue(message), M_OnNewProfileUserMessage};
  FireEvent(event);
}

int32_t CSlnDoProfileSync::GetStatusAttribute(int32_t kind) {
  if (!IsKnownKind(kind)) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::GetStatusAttribute");
    return 0;
  }
  return m_StatusAttributes[static_cast<size_t>(kind)];
}

int32_t CSlnDoProfileSync::GetAggregatedGeneralStatus() { return m_nAggregatedStatus; }

// Stores one flag and keeps m_nAggregatedStatus at the highest kind, from 1 to
// kHighestProfileStatus, whose flag is not zero, or at 0 if there is none.
void CSlnDoProfileSync::SetStatusAttribute(int32_t kind, int32_t value) {
  if (!IsKnownKind(kind)) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::SetStatusAttribute");
    return;
  }
  m_StatusAttributes[static_cast<size_t>(kind)] = value;
  // A kind below the current maximum cannot change it. With kinds 1 and 3 set and 3 in range, the
  // aggregate is 3: clearing 1 returns here, while clearing 3 goes on to the scan, which finds 1.
  if (kind > kHighestProfileStatus || kind < m_nAggregatedStatus) return;
  m_nAggregatedStatus = 0;
  for (int32_t level = kHighestProfileStatus; level >= 1; --level)
    if (m_StatusAttributes[static_cast<size_t>(level)] != 0) {
      m_nAggregatedStatus = level;
      break;
    }
}

void CSlnDoProfileSync::OnChildStatusAttributeChanged(const CSPtr& child, int32_t kind) {
  // The profile's own value is brought up to date first, so that a listener of the event reads the
  // new one.
  RecalculateStatusAttribute(kind);
  if (HasPendingError()) return;
  DaValueList event{PR_SyncAssoc, DaValue(child), PR_Def, DaValue(kind),
                    M_OnAssocStatusAttributeChange};
  FireEvent(event);
}

// The profile has the flag when at least one job has it, so the walk stops at the first. Once the
// child map is released, the result is 0 whatever the document holds. An entry that is no job is
// an error and leaves the old value.
void CSlnDoProfileSync::RecalculateStatusAttribute(int32_t kind) {
  int32_t result = 0;
  CSyncProfileDoc* profile = GetProfileDoc();
  if (m_ChildrenMapPtr && profile) {
    for (Position position = profile->GetHeadPosition(); position;) {
      CSlnDoAssocSync* job = JobIn(profile->GetNext(position));
      if (!job) {
        QV_GENERAL_ERROR("CSlnDoProfileSync::RecalculateStatusAttribute");
        return;
      }
      if (job->GetStatusAttribute(kind) != 0) {
        result = 1;
        break;
      }
    }
  }
  SetStatusAttributeAndNotify(kind, result);
}

void CSlnDoProfileSync::RecalculateGroupStatusAttribute(CSyncGroupDoc* group) {
  if (!group) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::RecalculateGroupStatusAttribute");
    return;
  }
  int32_t status = 0;
  CSyncProfileDoc* profile = GetProfileDoc();
  if (CUnivList* members = group->m_spAssociationIDs.Peek(); members && profile) {
    for (Position position = members->GetHeadPosition(); position;) {
      // Holds the job while its status is read. An ID with no job in the profile is skipped
      // without an error.
      const CTTPtr<CSlnDoAssocSync> job(
          profile->GetAssocByID(members->GetNext(position).GetKey()).Holder());
      if (!job.Peek()) continue;
      const int32_t jobStatus = job.Peek()->GetAggregatedGeneralStatus();
      // Takes the maximum but leaves out kIgnoredGroupStatus, however high it is. Members at 1,
      // the ignored status and 2 give 2, if neither number is the ignored one.
      if (jobStatus != kIgnoredGroupStatus && jobStatus > status) status = jobStatus;
    }
  }
  // Without a change no event goes out, so recalculating often costs the windows nothing.
  if (status == group->m_nGroupStatus) return;
  group->m_nGroupStatus = status;
  DaValueList event{PR_Def, DaValue(CSPtr(group)), PR_Status, DaValue(status),
                    M_OnSyncGroupChanged};
  FireEvent(event);
}

void CSlnDoProfileSync::RecalculateGroupStatusAttributeForAssoc(CSlnDoAssocSync* job) {
  // A job can be in several groups; each group that holds it is recalculated.
  if (!ForEachGroupHolding(
          job, [&](CSyncGroupDoc& group, Position) { RecalculateGroupStatusAttribute(&group); }))
    QV_GENERAL_ERROR("CSlnDoProfileSync::RecalculateGroupStatusAttributeForAssoc");
}

void CSlnDoProfileSync::MSetProfileUserCommand(DaValueList& in, DaValueList&) {
  const DaValue command = in.LookupByKey(PR_Def);
  if (!command.IsKey()) {
    AddGeneralError("PR_Def is not supplied");
    return;
  }
  SetProfileUserCommand(command.GetKey());
}

void CSlnDoProfileSync::SetProfileUserCommand(const CID& command) {
  // Holds the document for the whole walk, since a command may run code that replaces the runner's
  // profile.
  CTTPtr<CSyncProfileDoc> profile(GetProfileDoc());
  if (!profile.Peek()) return;
  // Every entry of the profile is a job; the walk ends at the first error.
  qv::detail::WalkElements(profile, [&](Position, const DaValue& entry) {
    CSlnDoAssocSync* job = JobIn(entry);
    if (!job) {
      QV_GENERAL_ERROR("CSlnDoProfileSync::MSetAssocUserCommand");
      return false;
    }
    SetAssocUserCommand(*job, command);
    return true;
  });
}

void CSlnDoProfileSync::MSetAssocUserCommand(DaValueList& in, DaValueList&) {
  const DaValue command = in.LookupByKey(PR_Command);
  if (!command.IsKey()) {
    AddGeneralError("PR_Command is not supplied");
    return;
  }
  CSlnDoAssocSync* job = JobIn(in.LookupByKey(PR_Item));
  if (!job) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::MSetAssocUserCommand");
    return;
  }
  SetAssocUserCommand(*job, command.GetKey());
}

void CSlnDoProfileSync::SetAssocUserCommand(CSlnDoAssocSync& job, const CID& command) {
  const CSPtr held(&job);
  // The job is asked first whether the command applies to it. One that refuses is passed over
  // without an error, so a command for the whole profile reaches just the jobs that can take it.
  if (job.GetUserCommandStatus(command) && !HasPendingError()) job.SetUserCommand(command);
}

// One job with idle scheduling is enough to switch the detection on. With no such job, or no
// profile, it is switched off.
void CSlnDoProfileSync::MUpdatePowerManagerEvent(DaValueList&, DaValueList&) {
  bool wanted = false;
  if (CSyncProfileDoc* profile = GetProfileDoc())
    for (Position position = profile->GetHeadPosition(); position && !wanted;) {
      CSlnDoAssocSync* job = JobIn(profile->GetNext(position));
      wanted = job && UsesIdleScheduling(*job);
    }
  qv::SwitchIdleDetection(wanted);
}

// An answer of 0 tells the caller that the path was not changed, either because the settings are
// administered or because the change failed. After a success, out is left untouched.
void CSlnDoProfileSync::MSafeChangeTreePathAndUpdateProfile(DaValueList& in, DaValueList& out) {
  DaValue path, tree;
  if (!RequiredParameter(in, PR_PathStr, "PR_PathStr", path) ||
      !RequiredParameter(in, PR_SyncTree, "PR_SyncTree", tree))
    return;
  if (qv::ShowAdminSettingsMessage()) {
    out.SetDef(DaValue(0));
    return;
  }
  // The caller's page or window goes on; the user sees the failure instead.
  CSPtr error;
  {
    // Collects errors of the change apart from the caller's. The error is taken out before the
    // scope ends, and the message is shown only afterwards.
    ScopedErrorContext changing;
    Invoke1(tree.GetPtr(), M_ChangePathAndUpdateProfile, PR_Def, path);
    if (changing.HasError()) error = changing.TakeError();
  }
  if (!error) return;
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (message.Peek()) {
    // An error of another type leaves this pointer null; the severity is still read from the
    // original object.
    message.Peek()->m_StdErrorPtr = CTTPtr<CStdError>(dynamic_cast<CStdError*>(error.Get()));
    message.Peek()->m_Severity = GetErrorSeverity(error.Get());
    AddUserMessage(CSPtr(message.Peek()), 0);
  }
  out.SetDef(DaValue(0));
}
