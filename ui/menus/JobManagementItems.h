// The items that add, copy, remove and rename jobs of the profile. Each
// changes the settings, so administered settings refuse it with
// "msg_admin_settings".
#pragma once

#include "ui/menus/JobCommandItems.h"

// A new job, selected in the profile window; none without an open one.
class CMenuItemNewAssociation : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemNewAssociation, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// A copy of the job after it, selected while a profile window is open.
class CMenuItemCloneAssociation : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemCloneAssociation, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Removes the job once the user said Yes in the profile window; the last
// job of the profile stays.
class CMenuItemRemoveAssociation : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemRemoveAssociation, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};

// The profile window asks the user for the job's new name in its page.
class CMenuItemRenameAssociation : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemRenameAssociation, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};
