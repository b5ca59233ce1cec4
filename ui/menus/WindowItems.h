// The items that open the options and About windows. Each window exists
// once: picking an item again brings the open window to the front.
#pragma once

#include "ui/menus/JobCommandItems.h"

// Opens the window of the handle class it names.
class CMenuItemWndHandle : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemWndHandle, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;

  CID m_WndClassID = NullCID;

 protected:
  void Describe(const CID& windowClass, const CID& caption, int32_t icon);
};

// Administered settings refuse it with "msg_admin_settings".
class CMenuItemOptions : public CMenuItemWndHandle {
  QV_DECLARE_CLASS(CMenuItemOptions, CMenuItemWndHandle)
 public:
  void PostConstruct() override;
};

class CMenuItemAbout : public CMenuItemWndHandle {
  QV_DECLARE_CLASS(CMenuItemAbout, CMenuItemWndHandle)
 public:
  void PostConstruct() override;
};
