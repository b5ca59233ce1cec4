// COptionHandle: the options window, the global object "C_COptionHandle"
// while it exists. Its window is empty while it is not shown.
#pragma once

#include "framework/core/StdFunc.h"
#include "settings/options/OptionNode.h"
#include "ui/Window.h"

class COptionHandle : public CStdFunc {
  QV_DECLARE_CLASS(COptionHandle, CStdFunc)
 public:
  qv::WindowHandle GetWindow() const { return m_hWnd; }
  // Shows the node's new value on the page.
  virtual void RefreshView(COptionNode* node, const DaValue& value);

  qv::WindowHandle m_hWnd = qv::kNoWindow;
};
