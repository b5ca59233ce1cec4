// CSlnConcreteTree: one folder of a job as it lies on one storage. Preparing
// opens the storage's session, picks the class of the tree's item states,
// loads the stored metadata, folds the metadata chunks into it, reads the
// root and hands the stored state to the job; finishing writes the metadata
// back, removes the chunks it folded in and closes the session. Each step
// starts a child operation and returns; the next runs when the operation
// reports back. User-interface thread only.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/chunks/IncrementalChunkHolder.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "engine/metadata/Metadata.h"
#include "engine/operations/OperationTree.h"
#include "engine/tree/TreeJob.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnSystemOperation;
class CThreadTaskFunc;

inline constexpr CID M_OnMetadataPrepared("M_OnMetadataPrepared");
inline constexpr CID M_OnMetadataCombined("M_OnMetadataCombined");
inline constexpr CID M_OnTreeRootItemInfoDone("M_OnTreeRootItemInfoDone");
inline constexpr CID M_OnMetadataFinalized("M_OnMetadataFinalized");
inline constexpr CID M_OnDamagedMetadataKept("M_OnDamagedMetadataKept");

class CSlnConcreteTree : public CSlnConcreteItem, public qv::IOperationTree {
  QV_DECLARE_CLASS(CSlnConcreteTree, CSlnConcreteItem)
 public:
  static constexpr int32_t kFinished = kFinalized;
  // A prepared tree whose location cannot be used.
  static constexpr int32_t kUnusable = 4096;
  // Answers of ForceCloseSession.
  enum ForceCloseAnswer : int32_t { kNothingToClose = 0, kCannotCloseNow = 1, kClosing = 2 };

  // Packing form 3 and no winner rank until the session tells.
  void PostConstruct() override;
  // The operations go first, then the rest.
  void DeactivateSolution() override;
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;

  CTTPtr<CSlnConcreteItem> GetConcreteTree() override;
  // False when no session is open.
  bool GetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>& storage) override;
  int32_t GetSecurityLayerState() override { return m_nSecurityLayerState; }
  // The root of the tree, as the storage gives it.
  bool GetItemLocation(qv::ComPtr<qv::ISyncPathAttribute>& location) override;
  void StartPreparing() override;
  void FinishPreparing() override;
  void StartFinalizing() override;
  CID GetCharacteristicsClass() override { return m_cidCharacteristicsClass; }
  qv::TreeClock GetTreeClock() override { return m_Clock; }
  // The first tree document of the super tree; empty when there is none.
  CTTPtr<CSyncTreeDoc> GetTreeDoc() override;
  void OnConcreteItemInfoDone() override;

  // The job's go-ahead once every tree knows its device state.
  void CheckAndStartPreparingMetadata();
  // The user stopped the job. `task` is the thread task the job is handling.
  int32_t ForceCloseSession(const CThreadTaskFunc* task);
  bool CreateChangePolicy(int32_t policy);
  bool CreateDeletePolicy(int32_t policy);
  int32_t CaluculateChangedPathCharacteristics();

  CTTPtr<CSyncSuperTreeDoc> GetSuperTree() const;

  // The metadata chunk cache.
  std::string GetMetadataChunkCacheFolder();
  void AddCharacteristicsToCacheMetadataChunk(CSlnConcreteItem& item) override;
  // The same for the name keys of an item's path below the root (the root's
  // child first) and its new state.
  void AddCharacteristicsToCacheMetadataChunk(const std::vector<CID>& path,
                                              CSyncItemBaseCharacteristics* state);
  void ReadMetadataChunkFile(const std::string& path);
  void CombineMetadataChunkFromBuffer(std::span<const uint8_t> record);
  void TakeUploadedChunk(const std::string& name) override;
  // What the operations on the tree's items ask of it (engine/operations/OperationTree.h).
  const qv::ComPtr<qv::ISyncVersionPolicy>& ChangeVersionPolicy() const override {
    return m_spChangeVersionPolicy;
  }
  const qv::ComPtr<qv::ISyncVersionPolicy>& DeleteVersionPolicy() const override {
    return m_spDeleteVersionPolicy;
  }
  const qv::ComPtr<CIncrementalChunkHolder>& IncrementalChunkHolder() const override {
    return m_spIncrementalChunkHolder;
  }

  void MOnMetadataPrepared(DaValueList& in, DaValueList& out);
  void MOnMetadataCombined(DaValueList& in, DaValueList& out);
  void MOnTreeRootItemInfoDone(DaValueList& in, DaValueList& out);
  void MOnMetadataFinalized(DaValueList& in, DaValueList& out);
  void MOnDamagedMetadataKept(DaValueList& in, DaValueList& out);

  // Registered members.
  CWPtr m_ThisSuperTreeDocWPtr;
  CTTPtr<CMetadata> m_MetadataPtr;
  CSPtr m_spSlnCreateSession;
  CSPtr m_spSerializeMetadata;
  CSPtr m_spSlnCloseSession;
  CSPtr m_spSlnMetadataChunks;
  CSPtr m_spSlnChangeVerPolicy;
  CSPtr m_spSlnDeleteVerPolicy;

  qv::ComPtr<qv::ISyncPhysicalSystem> m_spPhysicalSystem;
  qv::ComPtr<qv::ISyncVersionPolicy> m_spChangeVersionPolicy;
  qv::ComPtr<qv::ISyncVersionPolicy> m_spDeleteVersionPolicy;
  int32_t m_nSecurityLayerState = 0;
  int32_t m_nSavedTargetState = 0;
  int32_t m_nSavedCurrentState = 0;
  std::list<std::string> m_lMetadataChunkNames;  // the newest at the head
  uint64_t m_nCacheChunkDataSize = 0;
  qv::ComPtr<CIncrementalChunkHolder> m_spIncrementalChunkHolder;
  CID m_cidCharacteristicsClass = NullCID;
  int32_t m_nMetadataPackingType = 3;
  int64_t m_nDefaultWinnerRank = -1;
  int32_t m_bPathCharacteristicsChanged = 0;
  // How the storage keeps the times of the tree's files, from its session,
  // and when this run and the one that stored the tree's states began to
  // read it; the metadata keeps this run's.
  qv::TreeClock m_Clock;

 private:
  // The job's trees write their state one after another, so that one
  // document at a time is held: a tree waits while another one's is written.
  bool m_bStateBeingSaved = false;
  bool m_bWaitsToSaveState = false;
  // The stored state is the file's as read: no chunk record was folded into it.
  bool m_bStoredStateAsRead = false;
  // Whether every state of the tree is as it was stored, once asked in a run.
  std::optional<bool> m_StatesAsStored;
  bool OtherTreeSavesState();
  // A run that found every folder as the last run stored it, and changed
  // nothing, leaves every state file as it is: what it would write adds no
  // more than its own session. Every folder must have taken part; one that
  // writes its state makes all write theirs, as before.
  bool StatesAsStored();
  bool RunLeftEveryStateAsStored(qv::IItemJob& job);
  // The next tree waiting to write its state starts.
  void LetNextTreeSaveState();
  bool IsForcedCloseUnderWay() const { return m_nSavedTargetState && m_nSavedCurrentState; }
  ITreeCharacteristicsJob* TreeJob();
  // Makes the operation of the class in the slot when it is empty and
  // activates it; null, with the reason reported, when that fails.
  CSlnSystemOperation* AddOperation(CSPtr& slot, const CID& memberKey, const CID& classKey,
                                    const char* place);
  void DropOperation(const CID& memberKey);
  // The member keys of the operation slots.
  static constexpr CID kSlotCreateSession{"m_spSlnCreateSession"};
  static constexpr CID kSlotSerializeMetadata{"m_spSerializeMetadata"};
  static constexpr CID kSlotCloseSession{"m_spSlnCloseSession"};
  static constexpr CID kSlotMetadataChunks{"m_spSlnMetadataChunks"};
  static constexpr CID kSlotChangeVerPolicy{"m_spSlnChangeVerPolicy"};
  static constexpr CID kSlotDeleteVerPolicy{"m_spSlnDeleteVerPolicy"};
  void SaveStatesForForcedClose();
  void RestoreSavedStates();
  // The session is left; the job learns it when it stopped the tree.
  void EndForcedClose();

  void CheckAndStartPreparingTreeCharacteristics();
  void RejectPath(bool forbidden);
  void OnTreeCharacteristicsPrepared();
  bool CreateSyncItemID();
  void OnMetadataPrepared();
  // A state file that holds no state goes out of the way before new state
  // is made; the run then treats the folder as new.
  void SetDamagedMetadataAside(const qv::ComPtr<qv::ISyncPathAttribute>& file);
  void UseNewMetadata(bool fileOfDriveOrArchive);
  void CheckAndStartCombiningMetadata();
  void OnMetadataCombined();
  bool IsIncrementalMetadataSupported();
  void CheckAndStartReadingTreeRootItemInfo();
  void OnTreeRootItemInfoDone();
  // A folder whose stored state or root could not be read (the operation's
  // error is the user's message) takes no part in the run, as one whose
  // device is not there: nothing is compared with it or written to it, and
  // the job goes on with the others or ends for want of them. Its session
  // stays open until the run ends, which closes it as it closes the others.
  void LeaveRun();

  void CheckAndStartFinalizingMetadata();
  void OnMetadataFinalized();
  void CloseSessionOrFinish(int32_t commit);
  bool StartClosingSession(int32_t commit);
  void OnCloseSessionFinished();
  void RemoveTreeOperations();
  bool CreatePolicy(bool replaced, int32_t policy);
  bool CreatePolicySolution(CSPtr& slot, const CID& memberKey, bool replaced, int32_t policy,
                            uint64_t time, const std::string& pattern, int32_t cleanUpKind,
                            int64_t cleanUpValue);
  void AddStatusMessage(const std::string& text, int32_t severity);
};
