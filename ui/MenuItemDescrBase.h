// CMenuItemDescrBase: the base of every menu item. It describes one entry
// apart from any drawn menu: the command key it stands for and whether it is
// visible and enabled; executing it carries out its command. The class has a
// key but no creator: only its derived items are made.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/StdFunc.h"

class CMenuItemDescrBase : public CStdFunc {
  QV_DECLARE_CLASS(CMenuItemDescrBase, CStdFunc)
 public:
  // The entry's text; "&" marks its access key.
  virtual std::string Caption() { return {}; }
  virtual int IsVisible() { return 1; }
  virtual int IsEnabled() { return 1; }
  virtual void ExecuteImpl() = 0;

  // Executes the item when it has a command and is enabled and visible; the
  // enabled state is asked again last, as a visibility check may change it.
  void ExecuteWhenAllowed();

  CID m_UserCommandID = NullCID;
  // The item's icon; 0 for none. The next two identifiers are its hot and
  // its disabled icon.
  int32_t m_nIconID = 0;
};
