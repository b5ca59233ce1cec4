// The nodes that synchronise the children of a folder, the item controller of
// that folder above them, and the job controller at the top of a job.
#pragma once

#include <cstdint>
#include <string>

#include "engine/AssociationThreadCriterion.h"
#include "engine/SlnWChildMap.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"

class CSlnDoAssocSync;
class CSlnDoItemSync;

inline constexpr CID M_SetUserCommand("M_SetUserCommand");
inline constexpr CID M_OnProgressStateChanged("M_OnProgressStateChanged");

class CSlnDoChildrenSync : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoChildrenSync, CSlnWChildMap)
 public:
  // The item controller of the folder whose children this node synchronises;
  // empty without a parent.
  virtual CTTPtr<CSlnDoItemSync> GetParentDoItemSync();
  // The job this node works for; empty when there is no item above it or the
  // item has no job.
  virtual CTTPtr<CSlnDoAssocSync> GetAssocSync();
};

class CSlnDoItemSync : public CSlnBase {
  QV_DECLARE_CLASS(CSlnDoItemSync, CSlnBase)
 public:
  // Its parent is the job itself.
  bool IsRootItem() const;
  // The job, while it lives.
  CTTPtr<CSlnDoAssocSync> GetAssocSync() const;
  // Ties the message to this item: the message learns the item, the item's
  // state and whether the item's own message is marked failed, and tells
  // its observers.
  void LinkMessageToItem(CFunc* message);
  // Marks the item's own message as failed, for the messages linked to it.
  void MarkItemMessageError();

  CWPtr m_SlnDoAssocSyncWPtr;                         // the item's CSlnDoAssocSync
  CTTPtr<CSlnDoChildrenSync> m_SlnDoChildrenSyncPtr;  // child solution; none for a file
  DaValue m_DaRecentModificationUSIS;                 // the item's state key ("USIS_...")
  CWPtr m_SyncItemMessagePtr;                         // the item's CUserMessage
};

class CSlnDoTrivialChildrenSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoTrivialChildrenSync, CSlnDoChildrenSync)
};

// One job: its identity, its name, its folders, its settings and its messages.
class CSlnDoAssocSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoAssocSync, CSlnDoChildrenSync)
 public:
  // A new job identifier, default settings that know their job, and the
  // criterion its thread tasks carry.
  void PostConstruct() override;
  // A job has no folder item above it.
  CTTPtr<CSlnDoItemSync> GetParentDoItemSync() override { return CTTPtr<CSlnDoItemSync>(); }
  CTTPtr<CSlnDoAssocSync> GetAssocSync() override { return CTTPtr<CSlnDoAssocSync>(this); }
  // The job keeps the messages of its nodes, in the order they came; each
  // learns its job.
  void AddUserMessage(const CSPtr& message, int32_t flags) override;

  // The name the user gave; without one, the default name the profile makes,
  // which needs the job's place in a profile.
  std::string GetAssocName();
  // Takes the settings and makes them the job's.
  void SetSettings(CAssociationSettings* settings);

  // "PR_Button": a stop or skip-all for the whole job, passed on by the node
  // that asked. The job's run, which acts on them, is not built yet.
  void MButtonPressed(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key. The job's run is not built yet; a stop only marks
  // the job stopping, so that its operations drop what they still finish.
  void MSetUserCommand(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the job's identifier.
  void MGetAssocID(DaValueList& in, DaValueList& out);

  CSPtr m_SuperTreesPtr;  // a CUnivOrderedMap of CSyncSuperTreeDoc; none until the first folder
  CID m_AssocID;
  CSPtr m_sGivenName;  // string object; none until named
  CTTPtr<CUserMessages> m_UserMessagesPtr;
  CTTPtr<CAssociationSettings> m_Settings;
  DaValue m_DaDoingAutoSync;   // integer 1 while the running pass was started automatically
  int32_t m_bStopping = 0;     // non-zero while the job stops
  uint64_t m_nTotalBytes = 0;  // progress of the execution stage, in bytes
  uint64_t m_nDoneBytes = 0;
  CTTPtr<CAssociationThreadCriterion> m_ThreadCriterionPtr;  // carried by every task of the job
};
