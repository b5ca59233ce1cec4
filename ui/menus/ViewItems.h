// Entries bound to no object: the profile window's banner and event-log pane
// switches, the commands on the event log's file and list, and the pause of
// background work. Captions and check marks are fixed when the menu is
// built; the enabled tests read the state of the moment.
#pragma once

#include "settings/options/IntOptionNode.h"
#include "ui/menus/JobCommandItems.h"

// Flips an application option between 1 and 0; checked while it is 1.
class CMenuItemVisibleOption : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemVisibleOption, CMenuItemCurrentProfile)
 public:
  void ExecuteImpl() override;

 protected:
  virtual bool GetOption(CTTPtr<CIntOptionNode>& option) = 0;
  void Describe(const CID& caption);
};

class CMenuItemVisibleBanner : public CMenuItemVisibleOption {
  QV_DECLARE_CLASS(CMenuItemVisibleBanner, CMenuItemVisibleOption)
 public:
  void PostConstruct() override;
  bool GetVisibleBannerOption(CTTPtr<CIntOptionNode>& option);

 protected:
  bool GetOption(CTTPtr<CIntOptionNode>& option) override { return GetVisibleBannerOption(option); }
};

// The pane is part of what the profile page shows: the page is told.
class CMenuItemVisibleEventLog : public CMenuItemVisibleOption {
  QV_DECLARE_CLASS(CMenuItemVisibleEventLog, CMenuItemVisibleOption)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  bool GetVisibleEventLogOption(CTTPtr<CIntOptionNode>& option);

 protected:
  bool GetOption(CTTPtr<CIntOptionNode>& option) override {
    return GetVisibleEventLogOption(option);
  }
};

// Removes the log file; the list on screen stays. Enabled while no writer holds the file.
class CMenuItemEraseEventLog : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemEraseEventLog, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};

// Empties the list on screen; the file stays.
class CMenuItemClearEventLog : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemClearEventLog, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};

// Hands the log file to the desktop's opener.
class CMenuItemShowEventLog : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowEventLog, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};

// Pauses background work, or resumes it while it is paused.
class CMenuItemPauseThreads : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemPauseThreads, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};
