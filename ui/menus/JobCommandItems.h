// The items that act on the jobs and job groups of the profile: analyse,
// synchronise or stop the current job or a given one, a job group's command,
// and refreshing the profile window. Each looks its job, group or window up
// anew on every call and holds a job only weakly.
#pragma once

#include "framework/core/DaValue.h"
#include "ui/menus/MenuItemDescrBase.h"

class CSlnDoAssocSync;

// An item that acts on the profile: enabled, and does nothing of its own.
class CMenuItemCurrentProfile : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemCurrentProfile, CMenuItemDescrBase)
};

// An item that acts on one job: the one it was bound to, or, unbound, the
// profile's selected job at the moment of the call.
class CMenuItemCurrentAssociation : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemCurrentAssociation, CMenuItemCurrentProfile)
 public:
  virtual int Initialize(const DaValue& job);
  // The job, none when it has gone or the profile has none.
  CTTPtr<CSlnDoAssocSync> GetAssociation();

  DaValue m_DaAssociation;
};

// Sends its command key to its job; enabled while the job offers it.
class CMenuItemCommandCurrentAssociation : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemCommandCurrentAssociation, CMenuItemCurrentAssociation)
 public:
  int IsEnabled() override;
  void ExecuteImpl() override;

 protected:
  void Describe(const CID& command, const CID& caption, int32_t icon);

  CID m_CommandID = NullCID;
};

#define QV_JOB_COMMAND_ITEM(Name, Base) \
  class Name : public Base {            \
    QV_DECLARE_CLASS(Name, Base)        \
   public:                              \
    void PostConstruct() override;      \
  };
QV_JOB_COMMAND_ITEM(CMenuItemCurrentAnalyze, CMenuItemCommandCurrentAssociation)
QV_JOB_COMMAND_ITEM(CMenuItemCurrentSynchronize, CMenuItemCommandCurrentAssociation)
QV_JOB_COMMAND_ITEM(CMenuItemCurrentStop, CMenuItemCommandCurrentAssociation)
#undef QV_JOB_COMMAND_ITEM

// Synchronises the job it is bound to, captioned with the job's name.
class CMenuItemSyncSpecifiedAssoc : public CMenuItemCurrentSynchronize {
  QV_DECLARE_CLASS(CMenuItemSyncSpecifiedAssoc, CMenuItemCurrentSynchronize)
 public:
  // 0, with a General Error, for a value without a job.
  int Initialize(const DaValue& job) override;
};

// Sends its command key to every job of the named group that offers it.
class CMenuItemCommandGroup : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemCommandGroup, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  // The group's name as caption and as the group the item acts on.
  void SetGroup(const CSPtr& name);

  CID m_CommandID = NullCID;
  CSPtr m_GroupNamePtr;  // a string object
};

class CMenuItemAnalyzeSpecifiedGroup : public CMenuItemCommandGroup {
  QV_DECLARE_CLASS(CMenuItemAnalyzeSpecifiedGroup, CMenuItemCommandGroup)
 public:
  void PostConstruct() override;
};

class CMenuItemSynchronizeSpecifiedGroup : public CMenuItemCommandGroup {
  QV_DECLARE_CLASS(CMenuItemSynchronizeSpecifiedGroup, CMenuItemCommandGroup)
 public:
  void PostConstruct() override;
};

// "COMMAND_REFRESH" to the current profile window.
class CMenuItemRefresh : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemRefresh, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};
