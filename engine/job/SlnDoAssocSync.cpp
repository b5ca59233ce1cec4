/*
 * Registers the job class with the framework, sets up a job's starting state and takes in its
 * messages. PostConstruct gives the job its identity and the objects it works with, while
 * InitMembers returns the counters to their start through ResetRunRecord. Messages enter through
 * AddUserMessage, which decides whether the list holds them, and ListMessage ties each one to the
 * job before adding it.
 */
#include "engine/job/SlnDoAssocSync.h"

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/solution/SlnOperations.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/Invoke.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "platform/FileTime.h"
#include "platform/Guid.h"
#include "settings/documents/SerializableClasses.h"

// MEMBER_NOT_STORED marks what belongs to a session or its display, such as the messages, their
// orders and the session ID. The folders, the job's ID, its given name and its settings are
// registered without it, so choose the flag of a new member with care.
QV_REGISTER_CLASS(CSlnDoAssocSync)
QV_REGISTER_IMPORTABLE_CLASS(CSlnDoAssocSync)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_SuperTreesPtr, CStrongMember, 0)
QV_REGISTER_PRIVATE_MEMBER(CSlnDoAssocSync, m_SuperTreesStatistics, CStrongMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_AssocID, CKeyMember, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_sGivenName, CStringMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_UserMessagesPtr, CObjectMember<CUserMessages>,
                   MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_InformationMessagesOrderPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_ImportantMessagesOrderPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_ErrorMessagesOrderPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_ProgressMessagesOrderPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_FindMessagesOrderPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_CurSessionID, CKeyMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_DaDoingAutoSync, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_PRIVATE_MEMBER(CSlnDoAssocSync, m_CurCompleteIx, CInt64Member, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_GraphPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_SessionStatisticsPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_Settings, CObjectMember<CAssociationSettings>,
                   MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_LastCommandAuthority, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_PRIVATE_MEMBER(CSlnDoAssocSync, m_nCompletedSyncSessions, CInt64Member, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnSyncTreeChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, SetUserCommand)
QV_REGISTER_METHOD(CSlnDoAssocSync, ButtonPressed)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetAssocID)
QV_REGISTER_METHOD(CSlnDoAssocSync, SetAssocName)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetAssocName)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetUserCommandStatus)

CSlnDoAssocSync::CSlnDoAssocSync() : m_ftRunBegin(qv::CurrentFileTime()) {}

void CSlnDoAssocSync::PostConstruct() {
  CSlnDoChildrenSync::PostConstruct();
  m_StatusAttributes.fill(0);
  m_bStopping = 0;
  // Every constructed job starts with an ID of its own.
  m_AssocID = CID(qv::NewGuid());
  // A list that is already there is kept with its messages; the thread criterion below is treated
  // the same way.
  if (!m_UserMessagesPtr.Peek())
    m_UserMessagesPtr = CTTPtr<CUserMessages>(CreateObjectByClassKey(CUserMessages::ClassKey()));
  ConnectSettings();
  if (!m_ThreadCriterionPtr.Peek())
    m_ThreadCriterionPtr = CTTPtr<CAssociationThreadCriterion>(
        CreateObjectByClassKey(CAssociationThreadCriterion::ClassKey()));
}

// The two counters set here are not registered members, so they are reset by hand. The same goes
// for a new unregistered member that must start over.
void CSlnDoAssocSync::InitMembers() {
  CSlnDoChildrenSync::InitMembers();
  ResetRunRecord();
  m_nDeferStageHandling = 0;
  m_nProgressListeners = 0;
}

// Starts the record of a run afresh. The serial grows with each reset, so a caller that remembered
// the earlier value can tell that the counts have started over.
void CSlnDoAssocSync::ResetRunRecord() {
  ++m_nRunRecordSerial;
  m_ItemConditionCounters.fill(0);
  m_HandledConditionCounters.fill(0);
  // While this is 0, UpdateAnalysisPercent returns at once, which also protects its division.
  m_nExpectedItemCount = 0;
  // Must be cleared here, since UpdateAnalysisPercent only ever raises it and a new run would
  // otherwise stay at the old figure.
  m_nAnalysisPercent = 0;
  // This and the next member are references into m_TreeProgress, so the progress the trees share
  // is zeroed with them. Until a new total is set, the execution progress reads 100.
  m_nTotalBytes = 0;
  m_nDoneBytes = 0;
  m_RunProgress.Start();
}

void CSlnDoAssocSync::CopyMembers(CFunc*) {}

void CSlnDoAssocSync::AddUserMessage(const CSPtr& message, int32_t) {
  // A progress line from the work below lives only while its maker holds it
  // (an operation its activity, while it runs): it tells what goes on now,
  // not what happened, which the event log keeps.
  const auto* line = LiveCast<CUserMessage>(message.Get());
  // Only a live user message of the activity severity is listed without being held; an object of
  // another type is held like the rest.
  ListMessage(message, !(line && line->m_Severity == kSeverityOperationActivity));
}

// A null or destroyed message is ignored quietly, whereas a job without a message list raises an
// error.
void CSlnDoAssocSync::ListMessage(const CSPtr& message, bool held) {
  if (!message || message->IsDestroyed()) return;
  if (!m_UserMessagesPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::AddUserMessage");
    return;
  }
  // The link is weak because the job's list can hold the message: a strong one would make the two
  // keep each other alive. It is set before the message is listed, and an error pending afterwards
  // keeps the message out of the list.
  message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(this));
  // The list holds the messages: the nodes that made them may go first.
  if (!HasPendingError()) m_UserMessagesPtr.Peek()->AddUserMessage(message, held);
}
