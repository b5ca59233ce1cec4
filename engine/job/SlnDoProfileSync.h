// CSlnDoProfileSync: the profile runner, the one node that holds the user's
// profile (every job and job group) and the parent of every job. It loads the
// profile when activated, saves it a short while after each change and once
// more when deactivated, tells the windows about changes, hands user commands
// to the jobs and derives the profile's status from theirs. Its operations
// live in engine/profile/. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/solution/SlnWChildMap.h"
#include "settings/options/OptionNode.h"

class CSlnDoAssocSync;
class CSlnSerializeFunc;
class CTraceMessages;

inline constexpr CID M_OnJobRenamed("M_OnJobRenamed");

class CSlnDoProfileSync : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoProfileSync, CSlnWChildMap)
 public:
  static constexpr int32_t kStatusKinds = 13;
  // The profile's aggregate covers the general levels 1 to 7.
  static constexpr int32_t kHighestProfileStatus = 7;
  // A job in this state is left out of its groups' status.
  static constexpr int32_t kIgnoredGroupStatus = 8;
  static constexpr CID kSerializerKey{"SerializeProfileChildID"};

  // Status, aggregate and pending calls at 0.
  void PostConstruct() override;

  // In slot order.
  // Severity 7000 and more is shown in the error box, anything else goes to
  // the windows as "M_OnNewProfileUserMessage".
  void AddUserMessage(const CSPtr& message, int32_t flags) override;
  int32_t GetStatusAttribute(int32_t kind) override;
  int32_t GetAggregatedGeneralStatus() override;
  void SetStatusAttribute(int32_t kind, int32_t value) override;
  void OnChildStatusAttributeChanged(const CSPtr& child, int32_t kind) override;
  // Chooses and loads the profile, activates its jobs and announces it.
  void ActivateSolution() override;
  // Saves, then removes every job and the serializer.
  void DeactivateSolution() override;

  // Loading and saving.
  // Null before the load.
  CSyncProfileDoc* GetProfileDoc() const;
  void SetProfileDoc(CSyncProfileDoc* document);
  // Without a path: the user's profile file, and the pending save is done.
  // With one (an export): that file. False when nothing was started.
  bool SaveProfile(const std::string* path = nullptr);
  // Queues one save for the next turn of the message loop; any number of
  // requests until then make that one save.
  uint32_t PostDelaySaveProfile();
  CSlnSerializeFunc* GetProfileSerializer();
  void ActivateAllAssociations();
  void ActivateAssociation(CSlnDoAssocSync* job);
  // A severity-2000 line of the application and the profile in the trace log.
  void AddActivityLogLine(const CID& messageKey);
  void InitializeTraceMessage(CTraceMessages& trace);
  // The profile file the load chose; empty before the activation.
  const std::string& LoadedProfilePath() const { return m_StrLoadedPath; }

  // Jobs.
  // A job with two folders without paths and the default include filters,
  // not in the profile.
  CTTPtr<CSlnDoAssocSync> CreateNewAssociation();
  CTTPtr<CSlnDoAssocSync> CreateNewAssoc();
  CTTPtr<CSlnDoAssocSync> AddNewJobByFolder(std::string_view folder, const DaValue& progressView);
  // The second folder is on the online backup service, named after the
  // folder's last name.
  CTTPtr<CSlnDoAssocSync> AddNewTolbraneJobByFolder(std::string_view folder,
                                                    const DaValue& progressView);
  CTTPtr<CSlnDoAssocSync> CloneAssociation(CSlnDoAssocSync* job);
  bool OverwriteAssociation(CSlnDoAssocSync* job);
  int32_t ImportProfile(CSyncProfileDoc* document);
  // A running job is removed once it has stopped.
  int32_t RemoveAssoc(CSlnDoAssocSync* job);
  void RemoveAssociation(CSlnDoAssocSync* job);
  CTTPtr<CSlnDoAssocSync> FindAssocByID(std::string_view text);

  // Selection.
  CID GetActiveAssociationByDefaultID();
  CTTPtr<CSlnDoAssocSync> GetActiveAssociationByDefault();
  bool SetActiveAssociationByDefault(CSlnDoAssocSync* job, const std::string* groupName = nullptr,
                                     const DaValue& progressView = DaValue());
  bool SetDefaultSyncGroupForAssoc(CSlnDoAssocSync* job, const std::string* groupName);
  std::string GetSelectGroupName();

  // Job groups; names are compared exactly.
  CTTPtr<CSyncGroupDoc> CreateNewSyncGroupByName(std::string_view name);
  int32_t RemoveSyncGroupByName(std::string_view name);
  bool RenameSyncGroup(std::string_view oldName, std::string_view newName);
  bool ReorderSyncGroup(std::string_view name, std::string_view beforeName);
  bool ReorderAssocInSyncGroup(std::string_view groupName, std::string_view job,
                               std::string_view beforeJob);
  Position GetSyncGroupPosByName(std::string_view name);
  CTTPtr<CSyncGroupDoc> GetSyncGroupByName(std::string_view name);
  Position FindAssocInSyncGroup(CSyncGroupDoc* group, const CID& jobID);
  void RemoveAssocFromAllGroup(CSlnDoAssocSync* job);
  // The options window's group node replaces the groups.
  void ProfileGroupOptionChanged(COptionNode* groupPage);
  // Brings the jobs into the order of the options window's new list; the old
  // list ends in that order too.
  void ProfileReorderedOptionChanged(std::vector<COptionNodePtr>& oldList,
                                     const std::vector<COptionNodePtr>& newList);

  // Status.
  void RecalculateStatusAttribute(int32_t kind);
  void RecalculateGroupStatusAttribute(CSyncGroupDoc* group);
  void RecalculateGroupStatusAttributeForAssoc(CSlnDoAssocSync* job);

  // -> "PR_Def": the profile document.
  void MGetProfile(DaValueList& in, DaValueList& out);
  // "PR_Def" (absent or a null reference: save too), "PR_SyncAssoc".
  void MFireSyncProfileChanged(DaValueList& in, DaValueList& out);
  void MFireProfileOptionChanged(DaValueList& in, DaValueList& out);
  // "PR_Sender" = the job.
  void MOnSyncAssocChanged(DaValueList& in, DaValueList& out);
  void MOnLoadProfileFinished1(DaValueList& in, DaValueList& out);
  void MOnLoadProfileFinished(DaValueList& in, DaValueList& out);
  void MOnSaveProfileFinished(DaValueList& in, DaValueList& out);
  void MDelaySaveProfile(DaValueList& in, DaValueList& out);
  void MDelayFireSyncProfileChange(DaValueList& in, DaValueList& out);
  void MOnEvent_formChanged(DaValueList& in, DaValueList& out);
  // Always the parent's answer, never one of its own children.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
  // "PR_Sender" = a job that stopped.
  void MOnAssocStoped(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key: offered to every job.
  void MSetProfileUserCommand(DaValueList& in, DaValueList& out);
  void SetProfileUserCommand(const CID& command);
  // "PR_Item" = job, "PR_Command" = command key: given when available now.
  void MSetAssocUserCommand(DaValueList& in, DaValueList& out);
  // A command the job cannot take now is passed over without a word.
  void SetAssocUserCommand(CSlnDoAssocSync& job, const CID& command);
  void MUpdatePowerManagerEvent(DaValueList& in, DaValueList& out);
  // "PR_PathStr", "PR_SyncTree" -> "PR_Def" false when refused or failed.
  void MSafeChangeTreePathAndUpdateProfile(DaValueList& in, DaValueList& out);

  CTTPtr<CSyncProfileDoc> m_spProfileDoc;
  std::array<int32_t, kStatusKinds> m_StatusAttributes{};
  int32_t m_nAggregatedStatus = 0;
  uint32_t m_nPendingSaveCall = 0;
  uint32_t m_nPendingChangeCall = 0;
  DaValue m_DaChangedAssoc;
  CTTPtr<CUnivMap> m_spAssocsToRemove;

 private:
  // The read's question is not asked while the profile loads: the load
  // reports its failure once.
  void EndWaitingRead(CSlnSerializeFunc& serializer);
  // A profile that could not be read is moved aside before anything replaces it.
  bool KeepBrokenProfileAside(const std::string& target);
  void ReportSerializerError(CSlnSerializeFunc& serializer);
  // A profile that cannot be read, in a sentence naming the file and the reason.
  void ReportUnreadableProfile(CSlnSerializeFunc& serializer);
  void InitializeActivateAssociation();
  // Every group that holds the job, with the job's place in it; false without
  // a job or a group list.
  bool ForEachGroupHolding(CSlnDoAssocSync* job,
                           const std::function<void(CSyncGroupDoc&, Position member)>& visit);
  void FireJobEvent(const CID& event, CSlnDoAssocSync* job);
  void FireProfileChanged(CSlnDoAssocSync* job);
  // Steps shared by the jobs made for a folder: added, activated, announced
  // and selected.
  CTTPtr<CSlnDoAssocSync> AddPreparedJob(CSlnDoAssocSync* job, const DaValue& progressView);

  std::string m_StrLoadedPath;
  std::string m_StrBrokenProfilePath;  // the file that failed to load; empty when none
  bool m_bLoading = false;
};

// The profile runner below the solution root; null when there is none.
CSlnDoProfileSync* FindProfileRunner();
