// The menu items of the default toolbar: analyse, synchronise and stop for
// the job the profile window shows and for every job, and the options
// window. Each item's class key is what "ToolbarCollection" stores.
#pragma once

#include <span>

#include "ui/MenuItemDescrBase.h"

// An item that gives a job command: to the current job, or to every job.
class CJobCommandItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CJobCommandItem, CMenuItemDescrBase)
 public:
  int IsEnabled() override;
  void ExecuteImpl() override;

 protected:
  void Describe(const CID& command, bool everyJob, const CID& caption, int32_t icon);

 private:
  bool m_bEveryJob = false;
};

#define QV_JOB_COMMAND_ITEM(Name)           \
  class Name : public CJobCommandItem {     \
    QV_DECLARE_CLASS(Name, CJobCommandItem) \
   public:                                  \
    void PostConstruct() override;          \
  };
QV_JOB_COMMAND_ITEM(CMenuItemCurrentAnalyze)
QV_JOB_COMMAND_ITEM(CMenuItemCurrentSynchronize)
QV_JOB_COMMAND_ITEM(CMenuItemCurrentStop)
QV_JOB_COMMAND_ITEM(CMenuItemAnalyzeAll)
QV_JOB_COMMAND_ITEM(CMenuItemSynchronizeAll)
QV_JOB_COMMAND_ITEM(CMenuItemStopAll)
#undef QV_JOB_COMMAND_ITEM

// Opens the options window, or brings it to the front.
class CMenuItemOptions : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemOptions, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// The item classes the toolbar may hold, in the order the customise dialog
// offers them.
std::span<const CID> ToolbarItemClasses();
