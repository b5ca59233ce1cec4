// Preparing a folder tree: the session, the class of its item states, the
// stored metadata, the chunks folded into it and the root.
#include <memory>

#include "attributes/StorageDescriptors.h"
#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/chunks/ChunkTransfers.h"
#include "engine/concrete/ItemListingOperation.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"
#include "engine/operations/MetadataChunkOperation.h"
#include "engine/operations/SessionOperations.h"
#include "engine/operations/SetAsideOperation.h"
#include "engine/operations/StorageFileOperations.h"
#include "engine/operations/SyncBufferValue.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/TreeCharacteristics.h"
#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/documents/XMLReader.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AdminSettings.h"
#include "storage/StorageKinds.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/PathDefinitions.h"

namespace {

// Storages whose new metadata is written in packing form 2: folders on a
// fixed, removable or network drive, and local ZIP archives.
bool IsDriveOrLocalArchive(int32_t type) {
  return qv::IsDriveType(type) || type == qv::storage_type::kLocalArchive;
}

// Where a metadata file that holds no metadata is kept.
std::string DamagedMetadataName() { return qv::Concatenated(kMetadataFileName, ".damaged"); }

// Null for an empty slot and also for an operation of another class. That matters for
// m_spSerializeMetadata, which holds the load, the set-aside and the save operation in turn.
template <class Operation>
Operation* As(const CSPtr& slot) {
  return dynamic_cast<Operation*>(slot.Get());
}

// An operation that left 4095 below 768, or that its error rules skipped.
bool Failed(const CSlnSystemOperation* operation) {
  // A null operation counts as failed, so a caller may use the pointer once this returned false.
  return !operation || operation->CurrentState() < CSlnConcreteTree::kPrepared ||
         !operation->m_bSucceeded;
}

CTTPtr<CAdminSettings> AdminSettings() {
  return CTTPtr<CAdminSettings>(dynamic_cast<CAdminSettings*>(
      GetGlobalObject(CAdminSettings::ClassKey(), CAdminSettings::ClassKey()).GetPtr()));
}

}  // namespace

void CSlnConcreteTree::StartPreparing() {
  // What the last run found out about its states must not answer for this one; StatesAsStored
  // compares anew.
  m_bStoredStateAsRead = false;
  m_StatesAsStored.reset();
  // Values left from an earlier stop would count as a forced close under way, and the reports of
  // the coming steps would be dropped or lead to closing the session.
  m_nSavedTargetState = 0;
  m_nSavedCurrentState = 0;
  if (CSlnBase* task = dynamic_cast<CSlnBase*>(m_spSerializeMetadata.Get()))
    task->ResetSolutionState();
  // Unknown lasts until the session operation reports. ForceCloseSession relies on it to tell a
  // session still opening from an open one.
  if (const CTTPtr<CSyncTreeDoc> document = GetTreeDoc(); document.Peek())
    document.Peek()->SetDeviceState(CSyncTreeDoc::kDeviceUnknown);
  // A finished session operation left in its slot would be taken for this run's answer, and no new
  // session would be opened. The same holds for the old reading of the root.
  DropOperation(kSlotCreateSession);
  DropOperation(kKeyReadItemInfo);
  SetCurrentState(kPreparing);
  CheckAndStartPreparingTreeCharacteristics();
}

// Runs twice for a new session. The first pass checks the path, makes the operation and calls
// itself; the second finds the slot filled and starts the operation. With the operation running it
// does nothing, and with one past running it goes on to the result.
void CSlnConcreteTree::CheckAndStartPreparingTreeCharacteristics() {
  constexpr const char* kPlace = "CSlnConcreteTree::CheckAndStartPreparingTreeCharacteristics";
  const CTTPtr<CAdminSettings> admin = AdminSettings();
  if (!admin.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (auto* session = As<CSlnCreateSession>(m_spSlnCreateSession)) {
    if (session->CurrentState() < kOperationRunning) {
      // Cleared for the session about to open; the closing of the session works it out again.
      m_bPathCharacteristicsChanged = 0;
      session->SetTargetState(kOperationDone);
    } else if (session->CurrentState() > kOperationRunning) {
      OnTreeCharacteristicsPrepared();
    }
    return;
  }
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Both parts of the stored path are refreshed before the root path is built from them.
  for (CPathBase* path :
       {document.Peek()->m_TreeStorePathPtr.Peek(), document.Peek()->m_PathFromTreeStorePtr.Peek()})
    if (path) path->Refresh();
  CTTPtr<CCombinedPath> root;
  int32_t type = 0;
  qv::LegDefinitionList legs;
  if (!document.Peek()->CreateTreeRootPath(root) || !root.Peek() ||
      !SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(root.Peek(), &type,
                                                                         legs)) {
    RejectPath(false);
    return;
  }
  // Each storage type is one bit of the allowed kinds: type 3 tests bit 3, the value 8. Types
  // outside 1 to 62 are refused before the shift, which keeps it clear of the sign bit and of
  // undefined shifts.
  if (type <= 0 || type >= 63 || !(admin.Peek()->m_nAllowedDeviceKinds & (int64_t{1} << type))) {
    RejectPath(true);
    return;
  }
  auto* session = dynamic_cast<CSlnCreateSession*>(AddOperation(
      m_spSlnCreateSession, kSlotCreateSession, CSlnCreateSession::ClassKey(), kPlace));
  if (!session) return;
  // The path has to be in place before the call below, which starts the operation.
  session->m_spRootPathDefinition = CSPtr(root.Peek());
  CheckAndStartPreparingTreeCharacteristics();
}

void CSlnConcreteTree::RejectPath(bool forbidden) {
  // The rejection is this tree's alone: the caller's unit of work goes on.
  ScopedErrorContext context;
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  // With the device absent, the finishing of this tree goes straight to closing or ending and
  // writes no state.
  if (document.Peek()) document.Peek()->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  std::string readable;
  CTTPtr<CCombinedPath> root;
  if (document.Peek() && document.Peek()->CreateTreeRootPath(root) && root.Peek())
    root.Peek()->GetDisplayString(readable);
  AddStatusMessage(
      GetLocText1(CID(forbidden ? "msg_ForbiddenDevice" : "msg_RootPathIncorrect"), readable),
      3000);
  SetCurrentState(kUnusable);
}

// Takes the outcome of the session operation. It records the storage and the device state, makes
// the first state of the root and tells the job; the metadata is not read until the job calls
// CheckAndStartPreparingMetadata.
void CSlnConcreteTree::OnTreeCharacteristicsPrepared() {
  constexpr const char* kPlace = "CSlnConcreteTree::OnTreeCharacteristicsPrepared";
  const bool forcedClose = IsForcedCloseUnderWay();
  auto* session = As<CSlnCreateSession>(m_spSlnCreateSession);
  // A session its rules skipped is a device that is not there, not a failure.
  if (!forcedClose && (!session || session->CurrentState() < kPrepared)) {
    SetCurrentState(kInactive);
    return;
  }
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (session) {
    // Taken before the forced close is looked at, because closing a session that opened during the
    // stop needs the storage too.
    m_spPhysicalSystem = session->GetPhysicalSystem();
    m_nSecurityLayerState = session->m_bSecurityLayer;
  }
  // The first flag says that the session opened, the second that the run may use it. If the user
  // stops the job while the session opens, they are true and false: the device is marked absent,
  // yet the session is closed.
  const bool sessionOpened = session && session->m_bSucceeded && m_spPhysicalSystem;
  const bool opened = !forcedClose && sessionOpened;
  document.Peek()->SetDeviceState(opened ? CSyncTreeDoc::kDevicePresent
                                         : CSyncTreeDoc::kDeviceAbsent);
  if (forcedClose) {
    // A session that finished opening during the stop is closed before the
    // job hears of it, so that no lock or connection stays behind.
    if (sessionOpened) {
      auto* close = dynamic_cast<CSlnCloseSession*>(AddOperation(
          m_spSlnCloseSession, kSlotCloseSession, CSlnCloseSession::ClassKey(), kPlace));
      if (close) {
        close->SetPhysicalSystem(m_spPhysicalSystem);
        // The changes are not applied. EndForcedClose is left to OnCloseSessionFinished, so this
        // path returns without calling it; the call below is for a session that never opened.
        StartClosingSession(0);
        return;
      }
    }
    EndForcedClose();
    return;
  }
  if (opened) {
    // Made now, though it runs only at the end: its presence in the slot tells
    // CloseSessionOrFinish and ForceCloseSession that there is a session to close.
    auto* close = dynamic_cast<CSlnCloseSession*>(
        AddOperation(m_spSlnCloseSession, kSlotCloseSession, CSlnCloseSession::ClassKey(), kPlace));
    if (!close) return;
    close->SetPhysicalSystem(m_spPhysicalSystem);
    // The class comes first, since the root's state made from it below needs the key.
    if (!CreateSyncItemID()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    const qv::ComPtr<qv::ISyncItemCharacteristics> rootItem = session->GetRootCharacteristics();
    // When the session gives no characteristics of the root, an empty state of the tree's class
    // takes their place.
    if (rootItem)
      CreateSyncItemCharacteristics(rootItem.Get());
    else
      m_SyncItemCharacteristicsPtr = qv::MakeTreeState(m_cidCharacteristicsClass, true);
    // The whole clock is replaced here, so the start of the reading is set after it. The last
    // run's reading time follows when the metadata is loaded.
    m_Clock = qv::ClockOfStep(qv::TimeStepOfRoot(rootItem.Get()));
    m_Clock.reading = qv::CurrentFileTime();
    if (!m_SyncItemCharacteristicsPtr.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    if (session->m_bCredentialsUpdated)
      qv::ChangeTreeCharacteristicsFromPhysicalSystem(*document.Peek(), m_spPhysicalSystem.Get());
    CTTPtr<CCombinedPath> root;
    // Stays at -1, no rank, when the root path cannot be built.
    m_nDefaultWinnerRank = document.Peek()->CreateTreeRootPath(root) && root.Peek()
                               ? GetDefaultWinnerRank(root.Peek())
                               : -1;
  }
  // The job is told of a present and of an absent device alike, as it waits for the answer of
  // every tree.
  if (ITreeCharacteristicsJob* job = TreeJob())
    job->ContinueTreeCharacteristicPrepare(*this);
  else
    QV_GENERAL_ERROR(kPlace);
}

// Asks the open storage for its similar type and derives the class of the tree's item states from
// it. On failure the class key stays unchanged and the caller stops preparing.
bool CSlnConcreteTree::CreateSyncItemID() {
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR("CSlnConcreteTree::CreateSyncItemID");
    return false;
  }
  int32_t similar = 0;
  if (const qv::HRESULT hr = m_spPhysicalSystem->GetSimilarType(&similar); qv::Failed(hr)) {
    AddHResultError(static_cast<uint32_t>(hr));
    return false;
  }
  m_cidCharacteristicsClass = qv::TreeStateClass(similar, m_spPhysicalSystem.Get());
  return true;
}

// May be called again while the load runs or after it: a finished load goes on to its result, a
// running one is left alone, and only one not yet started is set up.
void CSlnConcreteTree::CheckAndStartPreparingMetadata() {
  constexpr const char* kPlace = "CSlnConcreteTree::CheckAndStartPreparingMetadata";
  // The operation has served its purpose; the session lives on through m_spPhysicalSystem.
  DropOperation(kSlotCreateSession);
  QV_CHECK(m_spPhysicalSystem);
  auto* load = dynamic_cast<CSlnIOReadSyncItemOperation*>(
      AddOperation(m_spSerializeMetadata, kSlotSerializeMetadata,
                   CSlnIOReadSyncItemOperation::ClassKey(), kPlace));
  if (!load) return;
  if (load->CurrentState() >= kOperationDone) {
    OnMetadataPrepared();
    return;
  }
  if (load->CurrentState() == kOperationRunning) {
    QV_CHECK(load->m_DaMethodOnFinishedNotify == DaValue(M_OnMetadataPrepared));
    return;
  }
  qv::ComPtr<qv::ISyncPathAttribute> file;
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The storage itself names the place of the metadata file, so the tree builds no path of its
  // own.
  if (const qv::HRESULT hr =
          m_spPhysicalSystem->GetSpecialPath(qv::kSpecialPathMetadataFile, file.Out());
      qv::Failed(hr)) {
    AddHResultError(static_cast<uint32_t>(hr));
    return;
  }
  load->SetPhysicalSystem(m_spPhysicalSystem);
  load->m_spPathAttribute = file;
  // A missing file and a folder in its place both come back as success. OnMetadataPrepared tells
  // them apart by the empty buffer and m_bFoundFolder.
  load->m_bMissingIsNoError = 1;
  load->m_bFolderIsNoError = 1;
  load->m_DaMethodOnFinishedNotify = DaValue(M_OnMetadataPrepared);
  // Setting the target starts the operation, so everything it works with is set above.
  load->SetTargetState(kOperationDone);
}

// Sorts the outcome of the load. A failed one takes the folder out of the run, no file means new
// metadata, a readable file is used, and content that is no metadata, or a folder in the file's
// place, is set aside first.
void CSlnConcreteTree::OnMetadataPrepared() {
  if (IsForcedCloseUnderWay()) return;
  auto* load = As<CSlnIOReadSyncItemOperation>(m_spSerializeMetadata);
  // Only a missing file starts new metadata silently; a file that cannot be
  // read keeps the folder out of the run rather than being overwritten.
  if (Failed(load)) {
    LeaveRun();
    return;
  }
  if (m_TargetState < kPrepared) {
    SetCurrentState(kIdle);
    return;
  }
  const int32_t type = qv::GetEffectiveExplicitType(m_spPhysicalSystem.Get());
  const qv::ComPtr<qv::ISyncBuffer> stored = SyncBufferOf(load->GetDataValue());
  if (!stored && !load->m_bFoundFolder) {
    UseNewMetadata(IsDriveOrLocalArchive(type));
    return;
  }
  if (stored) {
    int packing = 0;
    CTTPtr<CMetadata> metadata;
    {
      // Errors from reading damaged content stay in this context and don't stop the tree; the null
      // result alone sends it on to the set-aside below.
      ScopedErrorContext reading;
      metadata = qv::ReadStoredMetadata(stored.Get(), packing);
    }
    if (metadata.Peek()) {
      m_MetadataPtr = metadata;
      // True only until a chunk record is folded in, which clears it again.
      m_bStoredStateAsRead = true;
      // The moment the storing run began to read the tree, written there as m_nReadingStarted.
      m_Clock.lastReading = static_cast<uint64_t>(metadata.Peek()->m_nReadingStarted);
      // Kept so that finishing writes the state back in the form it was found in.
      m_nMetadataPackingType = packing;
      if (ITreeCharacteristicsJob* job = TreeJob()) job->OnProgressStateChanged();
      CheckAndStartCombiningMetadata();
      return;
    }
  }
  SetDamagedMetadataAside(load->m_spPathAttribute);
}

void CSlnConcreteTree::SetDamagedMetadataAside(const qv::ComPtr<qv::ISyncPathAttribute>& file) {
  constexpr const char* kPlace = "CSlnConcreteTree::SetDamagedMetadataAside";
  // Moved, not copied: a run that ends before its new state is written
  // leaves the place free, and the next run starts anew instead of finding
  // the damaged file again.
  const qv::ComPtr<qv::ISyncPathAttribute> held = file;
  // `file` refers to a member of the load operation that this call drops, so from here on only
  // `held` may be used. The slot must be empty before the operation of another class can be made
  // in it.
  DropOperation(kSlotSerializeMetadata);
  auto* aside = dynamic_cast<CSlnIOSetAsideSyncItemOperation*>(
      AddOperation(m_spSerializeMetadata, kSlotSerializeMetadata,
                   CSlnIOSetAsideSyncItemOperation::ClassKey(), kPlace));
  if (!aside) return;
  aside->SetPhysicalSystem(m_spPhysicalSystem);
  aside->m_spPathAttribute = held;
  aside->m_StrAsideName = DamagedMetadataName();
  aside->m_DaMethodOnFinishedNotify = DaValue(M_OnDamagedMetadataKept);
  aside->SetTargetState(kOperationDone);
}

// The second half of setting the damaged file aside. New metadata is begun only after the move
// succeeded and the job accepted the warning.
void CSlnConcreteTree::MOnDamagedMetadataKept(DaValueList&, DaValueList&) {
  if (IsForcedCloseUnderWay()) return;
  auto* aside = As<CSlnIOSetAsideSyncItemOperation>(m_spSerializeMetadata);
  // A damaged file that could not be moved aside must not be overwritten.
  if (Failed(aside)) {
    LeaveRun();
    return;
  }
  // Copied out because the operation goes with the next call, while the warning below still needs
  // the name.
  const std::string keptAs = aside->m_StrKeptAs;
  DropOperation(kSlotSerializeMetadata);
  ITreeCharacteristicsJob* job = TreeJob();
  if (!job) {
    QV_GENERAL_ERROR("CSlnConcreteTree::MOnDamagedMetadataKept");
    return;
  }
  // The job's warning rules decide whether the run goes on without the state.
  if (!job->HandleTreeWarning(GetLocText1(CID("msg_metadata_damaged"), keptAs)) ||
      HasPendingError() || IsForcedCloseUnderWay())
    return;
  UseNewMetadata(IsDriveOrLocalArchive(qv::GetEffectiveExplicitType(m_spPhysicalSystem.Get())));
}

// Starts with an empty metadata object and no earlier reading time. On a drive or a local archive
// the packing form becomes 2; elsewhere the form already set stays.
void CSlnConcreteTree::UseNewMetadata(bool fileOfDriveOrArchive) {
  m_bStoredStateAsRead = false;
  if (fileOfDriveOrArchive) m_nMetadataPackingType = 2;
  m_MetadataPtr = CTTPtr<CMetadata>(CreateObjectByClassKey(CMetadata::ClassKey()));
  m_Clock.lastReading = 0;
  if (ITreeCharacteristicsJob* job = TreeJob()) job->OnProgressStateChanged();
  CheckAndStartCombiningMetadata();
}

// Entered both to start the fetch of the chunks and with a finished one, which leads directly to
// the folding.
void CSlnConcreteTree::CheckAndStartCombiningMetadata() {
  constexpr const char* kPlace = "CSlnConcreteTree::CheckAndStartCombiningMetadata";
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  auto* fetch = dynamic_cast<CSlnManageMetadataChunks*>(AddOperation(
      m_spSlnMetadataChunks, kSlotMetadataChunks, CSlnManageMetadataChunks::ClassKey(), kPlace));
  if (!fetch) return;
  if (fetch->CurrentState() < kOperationDone) {
    fetch->SetPhysicalSystem(m_spPhysicalSystem);
    fetch->m_StrCacheFolder = GetMetadataChunkCacheFolder();
    // One fetches the stored chunks into the cache folder; the save at the end of the run sets
    // zero.
    fetch->m_bGetChunks = 1;
    fetch->m_bLogActionDone = 1;
    fetch->m_DaMethodOnFinishedNotify = DaValue(M_OnMetadataCombined);
    fetch->SetTargetState(kOperationDone);
    return;
  }
  OnMetadataCombined();
}

// Folds the local records and the fetched chunks into the metadata. If the storage lists a, b, c,
// the pushes to the front give c, b, a, and they are read in that order. An upload d during the
// run makes it d, c, b, a, and the final save turns the list round to a, b, c, d.
void CSlnConcreteTree::OnMetadataCombined() {
  auto* fetch = As<CSlnManageMetadataChunks>(m_spSlnMetadataChunks);
  if (!fetch) {
    QV_GENERAL_ERROR("CSlnConcreteTree::OnMetadataCombined");
    return;
  }
  // This run counts and lists afresh; names left from an earlier one would be handed to the final
  // save again.
  m_nCacheChunkDataSize = 0;
  m_lMetadataChunkNames.clear();
  m_spIncrementalChunkHolder.Reset();
  const std::string folder = GetMetadataChunkCacheFolder();
  // Without a holder the copies still append their records to the local file, but no upload is
  // requested.
  if (IsIncrementalMetadataSupported() && !folder.empty())
    m_spIncrementalChunkHolder = qv::ComPtr<CIncrementalChunkHolder>(
        CIncrementalChunkHolder::Create(qv::JoinPath(folder, qv::kLocalChunkFileName)));
  if (!folder.empty()) {
    // Read also for a storage that takes no chunks, since the local file may hold records of a run
    // whose state was not written.
    ReadMetadataChunkFile(qv::JoinPath(folder, qv::kLocalChunkFileName));
    for (const std::string& name : fetch->m_lChunkNames) m_lMetadataChunkNames.push_front(name);
    for (const std::string& name : m_lMetadataChunkNames)
      ReadMetadataChunkFile(qv::JoinPath(folder, name));
  }
  CheckAndStartReadingTreeRootItemInfo();
}

// A storage that does not offer the policy interface counts as not supporting chunks, without an
// error.
bool CSlnConcreteTree::IsIncrementalMetadataSupported() {
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR("CSlnConcreteTree::IsIncrementalMetadataSupported");
    return false;
  }
  qv::ComPtr<qv::ISyncStoragePolicy> policy;
  return qv::Succeeded(m_spPhysicalSystem->QueryInterface(
             qv::IID_ISyncStoragePolicy, reinterpret_cast<void**>(policy.Out()))) &&
         policy && policy->AcceptanceChangesPolicy() != 0;
}

// Like the load above, it may be entered before, during or after its operation.
void CSlnConcreteTree::CheckAndStartReadingTreeRootItemInfo() {
  constexpr const char* kPlace = "CSlnConcreteTree::CheckAndStartReadingTreeRootItemInfo";
  // The folding is done, so neither operation is needed. The emptied slot lets finishing make its
  // save operation there.
  DropOperation(kSlotSerializeMetadata);
  DropOperation(kSlotMetadataChunks);
  // AddOperation takes a plain CSPtr, so the typed member is passed through a local one; a root
  // reading that already exists is found through it and not made a second time.
  CSPtr slot(m_spSlnReadItemInfo.Peek());
  auto* read = dynamic_cast<CSlnReadItemInfo*>(
      AddOperation(slot, kKeyReadItemInfo, CSlnReadItemInfo::ClassKey(), kPlace));
  if (!read) return;
  if (read->CurrentState() >= kOperationDone) {
    OnTreeRootItemInfoDone();
    return;
  }
  if (read->CurrentState() == kOperationRunning) {
    QV_CHECK(read->m_DaMethodOnFinishedNotify == DaValue(M_OnTreeRootItemInfoDone));
    return;
  }
  qv::ComPtr<qv::ISyncPathAttribute> root;
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (const qv::HRESULT hr = m_spPhysicalSystem->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
      qv::Failed(hr)) {
    AddHResultError(static_cast<uint32_t>(hr));
    return;
  }
  read->SetPhysicalSystem(m_spPhysicalSystem);
  read->m_spPathAttribute = root;
  // A missing root comes back as success with no item found, which OnTreeRootItemInfoDone treats
  // differently from a failed reading.
  read->m_bMissingIsNoError = 1;
  read->m_DaMethodOnFinishedNotify = DaValue(M_OnTreeRootItemInfoDone);
  read->SetTargetState(kOperationDone);
}

void CSlnConcreteTree::OnConcreteItemInfoDone() { OnTreeRootItemInfoDone(); }

// A failed reading takes the folder out of the run, while a root that does not exist makes the
// tree unusable. Otherwise the root's children get their states and preparing ends, unless the
// target was lowered meanwhile.
void CSlnConcreteTree::OnTreeRootItemInfoDone() {
  if (IsForcedCloseUnderWay()) return;
  CSlnReadItemInfo* read = m_spSlnReadItemInfo.Peek();
  if (Failed(read)) {
    LeaveRun();
    return;
  }
  if (!read->ItemFound()) {
    SetCurrentState(kUnusable);
    return;
  }
  // The root's state was made when the session opened; the children's states are attached below
  // it.
  if (!m_SyncItemCharacteristicsPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::OnTreeRootItemInfoDone");
    return;
  }
  CopyChildrenCharacteristicsWhenItemInfoDone();
  if (m_TargetState < kPrepared)
    SetCurrentState(kIdle);
  else
    FinishPreparing();
}

void CSlnConcreteTree::LeaveRun() {
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::LeaveRun");
    return;
  }
  // Finishing then writes no state for this folder and only closes its session.
  document.Peek()->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  // Without metadata FinishPreparing merges no graph and counts no items for this tree, so a
  // half-prepared state does not reach the job.
  m_MetadataPtr.Release();
  if (m_TargetState < kPrepared)
    SetCurrentState(kIdle);
  else
    FinishPreparing();
}

// Hands the stored state to the job. Also reached for a folder that left the run; with its
// metadata released it brings nothing in but still becomes prepared, so the job can go on.
void CSlnConcreteTree::FinishPreparing() {
  ITreeCharacteristicsJob* job = TreeJob();
  if (!job) return;
  if (CMetadata* metadata = m_MetadataPtr.Peek()) {
    // Kept as the state of the last run. StatesAsStored compares the current states with it, also
    // after finishing has put the current ones into the metadata object.
    m_LastTimeItemCharacteristicsPtr = metadata->m_SyncItemCharacteristicsPtr;
    // This tree's graph joins those of the other trees; the node levels are worked out below, once
    // it is in.
    if (CSyncGraph* graph = metadata->m_GraphPtr.Peek()) job->MergeSingleGraph(*graph);
    // New metadata may hold no states, and the estimate then stays as it was.
    if (metadata->m_SyncItemCharacteristicsPtr.Peek())
      job->EstimatedItemCount() =
          qv::NextItemEstimate(job->EstimatedItemCount(), metadata->CountStoredItems());
    if (HasPendingError()) return;
  }
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::FinishPreparing");
    return;
  }
  // A tree whose device is absent added no graph, so the levels need no new count for it.
  if (document.Peek()->GetDeviceState() == CSyncTreeDoc::kDevicePresent) {
    if (CSyncGraph* joined = job->GetJoinedGraph()) joined->RecalculateNodeLevels();
    if (HasPendingError()) return;
  }
  QV_CHECK(m_TargetState == kPrepared);
  SetCurrentState(kPrepared);
}
