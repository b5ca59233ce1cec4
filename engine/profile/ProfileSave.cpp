// Saving the profile and telling the windows about its changes: both wait for
// the next turn of the message loop, so a burst of changes costs one write
// and one notification. Also the activity lines of the trace log.
#include "engine/job/SlnDoProfileSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/operations/LocalFileOperations.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/profile/ProfilePlaces.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "platform/FileTime.h"
#include "platform/RenameAside.h"
#include "settings/localisation/LocText.h"
#include "settings/model/SettingsStateMaster.h"
#include "storage/locations/TextLegs.h"

// Collects changes of the profile and turns them into deferred work. MFireSyncProfileChanged is
// the entry point: it refreshes the status values, queues the notification of the windows and,
// unless told otherwise, queues a save. Two pending fields, zero when nothing is queued, keep a
// burst from posting more than one call of each kind. Saving reuses the serializer child that
// loaded the profile, and its outcome comes back through MOnSaveProfileFinished, which reports
// errors as user messages.
QV_REGISTER_METHOD(CSlnDoProfileSync, FireSyncProfileChanged)
QV_REGISTER_METHOD(CSlnDoProfileSync, FireProfileOptionChanged)
QV_REGISTER_METHOD(CSlnDoProfileSync, OnSyncAssocChanged)
QV_REGISTER_METHOD(CSlnDoProfileSync, OnSaveProfileFinished)
QV_REGISTER_METHOD(CSlnDoProfileSync, DelaySaveProfile)
QV_REGISTER_METHOD(CSlnDoProfileSync, DelayFireSyncProfileChange)

namespace {

constexpr int32_t kActivitySeverity = 2000;
constexpr uint64_t kFileTimeUnitsPerSecond = 10'000'000;

// File times count units of 100 nanoseconds, so 25,000,000 units after the Unix epoch give 2
// seconds; the division drops the fraction.
int64_t UtcSecondsNow() {
  return static_cast<int64_t>((qv::CurrentFileTime() - qv::kUnixEpochAsFileTime) /
                              kFileTimeUnitsPerSecond);
}

}  // namespace

// True means that the write was handed to the serializer, not that it succeeded; a failed write is
// reported by MOnSaveProfileFinished. Administered settings are never written, not even to an
// explicit path.
bool CSlnDoProfileSync::SaveProfile(const std::string* path) {
  constexpr const char* kPlace = "CSlnDoProfileSync::SaveProfile";
  if (qv::AreSettingsAdministrated()) return false;
  const std::string target = path ? *path : qv::profile::UserProfilePath();
  CSlnSerializeFunc* serializer = GetProfileSerializer();
  if (!serializer || target.empty()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  serializer->m_DaMethodOnFinishedNotify = DaValue(M_OnSaveProfileFinished);
  serializer->m_nFormatType = 1;
  CTTPtr<CSlnIOWriteFileOperation> write(
      CreateObjectByClassKey(CSlnIOWriteFileOperation::ClassKey()));
  CTTPtr<CPathUnparsedPath> leg(CreateObjectByClassKey(CPathUnparsedPath::ClassKey()));
  if (!write.Peek() || !leg.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  leg.Peek()->SetText(target);
  write.Peek()->m_spFilePath = CTTPtr<CPathBase>(leg.Peek());
  write.Peek()->m_bCreateFolders = 1;
  write.Peek()->m_bRunInline = 1;
  // The unreadable file must be out of the way before the write starts, or the write would replace
  // it. If it cannot be moved, the save is given up.
  if (HasPendingError() || !KeepBrokenProfileAside(target)) return false;
  serializer->SetDataObject(CSPtr(GetProfileDoc()));
  serializer->SetTargetStateDone(CTTPtr<CSlnIOOperation>(write.Peek()));
  // Only a save to the regular place answers a queued one; a save to an explicit path leaves it
  // outstanding.
  if (!path) m_nPendingSaveCall = 0;
  return true;
}

// Acts only when the save would hit the very file that could not be read, so saving elsewhere
// keeps the mark. The mark is also kept when the rename fails, so the next save tries again
// instead of overwriting the file.
bool CSlnDoProfileSync::KeepBrokenProfileAside(const std::string& target) {
  if (m_StrBrokenProfilePath.empty() || m_StrBrokenProfilePath != target) return true;
  std::string moved;
  const qv::HRESULT hr = qv::RenameAside(target, "unreadable", UtcSecondsNow(), moved);
  // Gone meanwhile: there is nothing left to lose.
  if (qv::Failed(hr) && hr != qv::HResultFromErrno(ENOENT)) {
    AddHResultErrorMessage(static_cast<uint32_t>(hr),
                           "CSlnDoProfileSync::KeepBrokenProfileAside: " + target);
    return false;
  }
  m_StrBrokenProfilePath.clear();
  return true;
}

// A nonzero result means that a save is queued, by this call or an earlier one.
uint32_t CSlnDoProfileSync::PostDelaySaveProfile() {
  if (m_nPendingSaveCall != 0) return 1;
  m_nPendingSaveCall = static_cast<uint32_t>(PostDeferredInvoke(this, M_DelaySaveProfile));
  return m_nPendingSaveCall;
}

void CSlnDoProfileSync::MDelaySaveProfile(DaValueList&, DaValueList&) {
  // A save made directly since the call was queued has already cleared the field, so there is
  // nothing left to write.
  if (m_nPendingSaveCall == 0) return;
  // A save that fails before it starts must not keep every later one from
  // being queued.
  if (!SaveProfile()) m_nPendingSaveCall = 0;
}

void CSlnDoProfileSync::MOnSaveProfileFinished(DaValueList&, DaValueList&) {
  CSlnSerializeFunc* serializer = GetProfileSerializer();
  if (!serializer) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::MOnSaveProfileFinished");
    return;
  }
  // Drops the serializer's hold on the document after success and failure alike; SaveProfile sets
  // it again for each save.
  serializer->SetDataObject(CSPtr());
  if (serializer->m_StdErrorPtr.Peek()) ReportSerializerError(*serializer);
}

void CSlnDoProfileSync::ReportSerializerError(CSlnSerializeFunc& serializer) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ReportSerializerError");
    return;
  }
  message.Peek()->m_StdErrorPtr = serializer.m_StdErrorPtr;
  // The severity decides how AddUserMessage shows the message: as an error box or as an event to
  // the windows.
  message.Peek()->m_Severity = GetErrorSeverity(serializer.m_StdErrorPtr.Peek());
  AddUserMessage(CSPtr(message.Peek()), 0);
}

void CSlnDoProfileSync::ReportUnreadableProfile(CSlnSerializeFunc& serializer) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ReportUnreadableProfile");
    return;
  }
  // The reader's own words come first; the places it passed on its way back
  // mean nothing to a user.
  const auto* error = dynamic_cast<const CStdError*>(serializer.m_StdErrorPtr.Peek());
  const std::vector<std::string> texts = ErrorTextsOf(error);
  // An error without any text still gives the user a complete sentence, with a stock phrase as the
  // reason.
  const std::string reason = texts.empty() ? GetLocText(CID("str_not_available")) : texts.front();
  const int32_t severity = GetErrorSeverity(serializer.m_StdErrorPtr.Peek());
  Invoke2(
      message.Peek(), M_AddError, EATTR_MSG_TXT,
      DaValue(NewStringObject(GetLocText2(CID("msg_profile_unreadable"), m_StrLoadedPath, reason))),
      EATTR_SEVERITY, severity);
  if (HasPendingError()) return;
  message.Peek()->m_Severity = severity;
  AddUserMessage(CSPtr(message.Peek()), 0);
}

void CSlnDoProfileSync::MFireSyncProfileChanged(DaValueList& in, DaValueList&) {
  // Holds the value of the latest call only: if jobs A and B change in the same turn, the windows
  // get one event, and it names B.
  m_DaChangedAssoc = in.LookupByKey(PR_SyncAssoc);
  // Kind 0 is left out, as it plays no part in the aggregated status either.
  for (int32_t kind = 1; kind < kStatusKinds && !HasPendingError(); ++kind)
    RecalculateStatusAttribute(kind);
  if (HasPendingError()) return;
  if (m_nPendingChangeCall == 0)
    m_nPendingChangeCall =
        static_cast<uint32_t>(PostDeferredInvoke(this, M_DelayFireSyncProfileChange));
  InvokeNoParams(this, M_UpdatePowerManagerEvent);
  if (HasPendingError()) return;
  // The flag's presence counts, not its number: the load passes 0, which is not null, and so
  // prevents the save. A missing or null PR_Def queues one.
  const DaValue* saveFlag = in.FindByKey(PR_Def);
  if (!saveFlag || !saveFlag->IsNotNull()) PostDelaySaveProfile();
}

void CSlnDoProfileSync::MFireProfileOptionChanged(DaValueList&, DaValueList&) {
  // Passes no parameters, so the event names no job and the profile is saved.
  InvokeNoParams(this, M_FireSyncProfileChanged);
}

void CSlnDoProfileSync::MOnSyncAssocChanged(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", job)) return;
  // The sender of the job's event becomes the changed job. PR_Def is absent, so the change is also
  // saved.
  Invoke1(this, M_FireSyncProfileChanged, PR_SyncAssoc, job);
}

void CSlnDoProfileSync::MDelayFireSyncProfileChange(DaValueList&, DaValueList&) {
  if (m_nPendingChangeCall == 0) return;
  // Cleared before the windows hear of it: a window that fails must not keep
  // every later notification from being queued.
  const DaValue changed = m_DaChangedAssoc;
  m_nPendingChangeCall = 0;
  m_DaChangedAssoc.SetNull();
  DaValueList event;
  if (changed.IsNotNull()) event.AddPair(PR_SyncAssoc, changed);
  event.Add(DaValue(M_OnSyncProfileChanged));
  FireEvent(event);
}

void CSlnDoProfileSync::AddActivityLogLine(const CID& messageKey) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::AddActivityLogLine");
    return;
  }
  const std::string text = GetLocText3(messageKey, GetLocText(CID("activity_APPLICATION")),
                                       GetLocText(CID("activity_PROFILE")), "default profile");
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          DaValue(kActivitySeverity));
  message.Peek()->m_Severity = kActivitySeverity;
  if (HasPendingError()) return;
  // Without a trace object the line is dropped without an error.
  if (CTraceMessages* trace = FindTraceMessages())
    trace->AddMessage(DaValue(CSPtr(message.Peek())));
}
