// The menu items of the default toolbar: analyse, synchronise and stop for
// every job (those for the current job are job command items), and the
// options window. Each item's class key is what "ToolbarCollection" stores.
#pragma once

#include <span>

#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuItemDescrBase.h"
#include "ui/menus/WindowItems.h"

// An item that gives a job command to every job.
class CJobCommandItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CJobCommandItem, CMenuItemDescrBase)
 public:
  int IsEnabled() override;
  void ExecuteImpl() override;

 protected:
  void Describe(const CID& command, const CID& caption, int32_t icon);
};

#define QV_JOB_COMMAND_ITEM(Name)           \
  class Name : public CJobCommandItem {     \
    QV_DECLARE_CLASS(Name, CJobCommandItem) \
   public:                                  \
    void PostConstruct() override;          \
  };
QV_JOB_COMMAND_ITEM(CMenuItemAnalyzeAll)
QV_JOB_COMMAND_ITEM(CMenuItemSynchronizeAll)
QV_JOB_COMMAND_ITEM(CMenuItemStopAll)
#undef QV_JOB_COMMAND_ITEM

// The item classes the toolbar may hold, in the order the customise dialog
// offers them.
std::span<const CID> ToolbarItemClasses();
