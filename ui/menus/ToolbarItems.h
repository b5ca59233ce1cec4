// The menu items of the default toolbar: analyse, synchronise and stop for
// every job (those for the current job are job command items), and the
// options window. Each item's class key is what "ToolbarCollection" stores.
#pragma once

#include <span>

#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuItemDescrBase.h"
#include "ui/menus/WindowItems.h"

// An item that gives a job command to every job; enabled while some job of
// the profile has the status attribute that offers the command.
class CMenuItemProfileStatusAttributeItem : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemProfileStatusAttributeItem, CMenuItemCurrentProfile)
 public:
  int IsEnabled() override;
  void ExecuteImpl() override;

  DaValue m_DaStatusAttribute;  // the attribute's number
  DaValue m_DaUserCommand;      // the command key

 protected:
  void Describe(const CID& command, int32_t attribute, const CID& caption, int32_t icon);
};

#define QV_JOB_COMMAND_ITEM(Name)                               \
  class Name : public CMenuItemProfileStatusAttributeItem {     \
    QV_DECLARE_CLASS(Name, CMenuItemProfileStatusAttributeItem) \
   public:                                                      \
    void PostConstruct() override;                              \
  };
QV_JOB_COMMAND_ITEM(CMenuItemAnalyzeAll)
QV_JOB_COMMAND_ITEM(CMenuItemSynchronizeAll)
QV_JOB_COMMAND_ITEM(CMenuItemStopAll)
#undef QV_JOB_COMMAND_ITEM

// The item classes the toolbar may hold, in the order the customise dialog
// offers them.
std::span<const CID> ToolbarItemClasses();
