/*
 * Runs a tree's session and metadata work as child operations and reacts when they end.
 * AddOperation prepares and activates an operation in its slot; OnChildPostStateChange picks up
 * the end of the session's opening and closing. A forced close takes two steps:
 * SaveStatesForForcedClose puts closing states in place, and EndForcedClose restores the real
 * ones, drops the operations and hands the session to the job.
 */
#include "engine/tree/ConcreteTree.h"

#include "engine/operations/MetadataChunkOperation.h"
#include "engine/operations/SessionOperations.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"

QV_REGISTER_CLASS(CSlnConcreteTree)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_ThisSuperTreeDocWPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_MetadataPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSlnCreateSession, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSerializeMetadata, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSlnCloseSession, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSlnMetadataChunks, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSlnChangeVerPolicy, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteTree, m_spSlnDeleteVerPolicy, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_METHOD(CSlnConcreteTree, OnMetadataPrepared)
QV_REGISTER_METHOD(CSlnConcreteTree, OnMetadataCombined)
QV_REGISTER_METHOD(CSlnConcreteTree, OnTreeRootItemInfoDone)
QV_REGISTER_METHOD(CSlnConcreteTree, OnMetadataFinalized)
QV_REGISTER_METHOD(CSlnConcreteTree, OnDamagedMetadataKept)
QV_REGISTER_OPERATION_PARENT(CSlnConcreteTree);

void CSlnConcreteTree::PostConstruct() {
  CSlnConcreteItem::PostConstruct();
  // A weak reference, because a strong one to itself would keep the tree alive for good.
  m_ThisSlnConcreteTreeWPtr = CWPtr(this);
  m_nMetadataPackingType = 3;
  m_nDefaultWinnerRank = -1;
}

void CSlnConcreteTree::DeactivateSolution() {
  // The base deactivates while the storage interface and chunk names are still in place; the
  // interface is let go last.
  CSlnConcreteItem::DeactivateSolution();
  m_bStateBeingSaved = false;
  m_bWaitsToSaveState = false;
  m_spIncrementalChunkHolder.Reset();
  m_lMetadataChunkNames.clear();
  m_spChangeVersionPolicy.Reset();
  m_spDeleteVersionPolicy.Reset();
  m_spPhysicalSystem.Reset();
}

void CSlnConcreteTree::OnChildPostStateChange(const CSPtr& child, int32_t previousState) {
  auto* node = CachedCast<CSlnBase>(child.Get());
  if (!node || previousState == node->CurrentState()) return;
  // Only leaving the running state counts, whatever state follows, so a session operation that is
  // just starting triggers nothing.
  if (previousState != kOperationRunning) return;
  // Matched against the slots, so an operation no longer held in its slot is ignored.
  if (child == m_spSlnCreateSession)
    OnTreeCharacteristicsPrepared();
  else if (child == m_spSlnCloseSession)
    OnCloseSessionFinished();
}

CTTPtr<CSyncSuperTreeDoc> CSlnConcreteTree::GetSuperTree() const {
  return CTTPtr<CSyncSuperTreeDoc>(CachedCast<CSyncSuperTreeDoc>(m_ThisSuperTreeDocWPtr.Get()));
}

CTTPtr<CSlnConcreteItem> CSlnConcreteTree::GetConcreteTree() {
  return CTTPtr<CSlnConcreteItem>(this);
}

CTTPtr<CSyncTreeDoc> CSlnConcreteTree::GetTreeDoc() {
  // Not held: nothing below lets the super tree go, and every copy's
  // readiness asks this.
  CSyncSuperTreeDoc* superTree = CachedCast<CSyncSuperTreeDoc>(m_ThisSuperTreeDocWPtr.Get());
  if (!superTree) return {};
  const Position first = superTree->GetFirstPosition();
  // A super tree without entries gives an empty result; otherwise its first entry is the tree
  // document.
  if (!first) return {};
  return CTTPtr<CSyncTreeDoc>(CachedCast<CSyncTreeDoc>(superTree->GetValueAt(first).GetPtr()));
}

bool CSlnConcreteTree::GetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>& storage) {
  // Assigned even when empty, so the caller never keeps an interface it passed in.
  storage = m_spPhysicalSystem;
  return static_cast<bool>(storage);
}

bool CSlnConcreteTree::GetItemLocation(qv::ComPtr<qv::ISyncPathAttribute>& location) {
  // A success code without a path still counts as failure, so true guarantees a usable location.
  return m_spPhysicalSystem &&
         qv::Succeeded(m_spPhysicalSystem->GetSpecialPath(qv::kSpecialPathRoot, location.Out())) &&
         location;
}

ITreeCharacteristicsJob* CSlnConcreteTree::TreeJob() {
  CFunc* job = GetAssocSync().Get();
  // A job that is gone counts as none, so callers must expect null.
  return job && !job->IsGone() ? CachedCast<ITreeCharacteristicsJob>(job) : nullptr;
}

// Gives back the activated operation, or null with an error raised. The slot is only read here;
// the activation under memberKey is what files a new operation.
CSlnSystemOperation* CSlnConcreteTree::AddOperation(CSPtr& slot, const CID& memberKey,
                                                    const CID& classKey, const char* place) {
  // An operation still in the slot is used again instead of being replaced, and this reference
  // holds it until the activation is over.
  CSPtr operation = slot;
  if (!operation) operation = CreateObjectByClassKey(classKey);
  auto* made = dynamic_cast<CSlnSystemOperation*>(operation.Get());
  if (!made || HasPendingError()) {
    // Keeps a more telling error that is already pending.
    if (!HasPendingError()) QV_GENERAL_ERROR(place);
    return nullptr;
  }
  // Must precede the activation, which can start the operation's work.
  if (!InitializeContextExecution(made)) {
    QV_GENERAL_ERROR(place);
    return nullptr;
  }
  ActivateChildSolution(DaValue(memberKey), operation);
  return HasPendingError() ? nullptr : made;
}

void CSlnConcreteTree::DropOperation(const CID& memberKey) {
  RemoveChildSolution(DaValue(memberKey));
}

void CSlnConcreteTree::RemoveTreeOperations() {
  // The version-policy operations are not in this list, so they outlive a call.
  for (const char* key : {"m_spSlnCreateSession", "m_spSerializeMetadata", "m_spSlnMetadataChunks",
                          "m_spSlnReadItemInfo", "m_spSlnCloseSession"})
    DropOperation(CID(key));
  m_nDefaultWinnerRank = -1;
}

void CSlnConcreteTree::SaveStatesForForcedClose() {
  // A stopped tree writes no state any more.
  m_bWaitsToSaveState = false;
  // There is room for one saved pair: a second call before RestoreSavedStates would overwrite the
  // real states with kFinished and kFinalizing. The states are assigned directly, not through
  // SetCurrentState.
  m_nSavedTargetState = m_TargetState;
  m_nSavedCurrentState = m_CurrentState;
  m_TargetState = kFinished;
  m_CurrentState = kFinalizing;
}

void CSlnConcreteTree::RestoreSavedStates() {
  m_TargetState = m_nSavedTargetState;
  m_CurrentState = m_nSavedCurrentState;
  // Cleared after use, so a restore without a save before it would set both states to 0.
  m_nSavedTargetState = 0;
  m_nSavedCurrentState = 0;
}

void CSlnConcreteTree::EndForcedClose() {
  // The real states come back first, so removing the operations and the job's closing of the
  // session both work from them. The operations go before the job is called.
  RestoreSavedStates();
  RemoveTreeOperations();
  if (ITreeCharacteristicsJob* job = TreeJob())
    job->CloseSessionForTreeCharacteristic(*this);
  else
    QV_GENERAL_ERROR("CSlnConcreteTree::CloseSessionForTreeCharacteristic");
}

void CSlnConcreteTree::AddStatusMessage(const std::string& text, int32_t severity) {
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::AddStatusMessage");
    return;
  }
  // The severity is set twice, as an attribute of the error entry here and as the message's own
  // field below.
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          severity);
  // A message that could not be filled is dropped and its error stays pending.
  if (HasPendingError()) return;
  message.Peek()->m_Severity = severity;
  AddUserMessage(CSPtr(message.Peek()), 0);
}

// These handlers ignore both lists and forward, so a call by method key and a direct call run the
// same code.
void CSlnConcreteTree::MOnMetadataPrepared(DaValueList&, DaValueList&) { OnMetadataPrepared(); }
void CSlnConcreteTree::MOnMetadataCombined(DaValueList&, DaValueList&) { OnMetadataCombined(); }
void CSlnConcreteTree::MOnTreeRootItemInfoDone(DaValueList&, DaValueList&) {
  OnTreeRootItemInfoDone();
}
void CSlnConcreteTree::MOnMetadataFinalized(DaValueList&, DaValueList&) { OnMetadataFinalized(); }
