// COptionHandle: the options window, the global object "C_COptionHandle"
// while it exists. Its window is empty while it is not shown.
#pragma once

#include <vector>

#include "framework/core/StdFunc.h"
#include "settings/options/OptionNode.h"
#include "ui/Window.h"

class COptionHandle : public CStdFunc {
  QV_DECLARE_CLASS(COptionHandle, CStdFunc)
 public:
  qv::WindowHandle GetWindow() const { return m_hWnd; }
  // Shows the node's new value on the page.
  virtual void RefreshView(COptionNode* node, const DaValue& value);

  // The profile page goes to the profile runner: the jobs in their new
  // order, then the groups, then the change is announced and saved.
  void MOptionsWndApply(DaValueList& in, DaValueList& out);

  qv::WindowHandle m_hWnd = qv::kNoWindow;
  // The profile page as the window leaves it: the job entries in the order
  // it showed them first and in the order they have now, and the groups.
  std::vector<COptionNodePtr> m_JobEntriesBefore;
  std::vector<COptionNodePtr> m_JobEntriesAfter;
  COptionNodePtr m_spGroupPage;
};
