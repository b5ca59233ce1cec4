// CAdminSettings: what the administrator's policy allows and hides, read once
// from the machine-wide administrator store.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

class CAdminSettings : public CStdFunc {
  QV_DECLARE_CLASS(CAdminSettings, CStdFunc)
 public:
  // Everything allowed and nothing hidden, then the policy values
  // "included_devices", "excluded_devices" and "hidden_menu_items".
  void PostConstruct() override;

  // Bit n set: storages of type n may be used.
  int64_t m_nAllowedDeviceKinds = -1;
  // Bit n set: the menu item numbered n is hidden.
  int64_t m_nHiddenMenuItems = 0;

 private:
  void ApplyIncludedDevice(std::u16string_view word);
  void ApplyExcludedDevice(std::u16string_view word);
  void ApplyHiddenMenuItem(std::u16string_view word);
};
