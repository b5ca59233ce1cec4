// CCreateMenuItemByObject: fills a root popup for a menu key, or, for the null
// key, for the object that was clicked. A fresh builder serves one build.
#pragma once

#include "framework/core/FuncPtr.h"
#include "ui/menus/MenuItemBases.h"

class CCreateMenuItemByObject : public CStdFunc {
  QV_DECLARE_CLASS(CCreateMenuItemByObject, CStdFunc)
 public:
  // True when the menu was built; false shows nothing, whatever the root
  // holds. `window` receives the window commands; `object` and `second` are
  // what the menu is for.
  bool CreateMenuByKey(const CWPtr& window, const CID& menuKey, CFunc* object, CFunc* second,
                       CMenuItemPopup& root);
};
