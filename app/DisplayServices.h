// The desktop's display for the start-up's own windows: error boxes as GTK
// dialogs when there is a display (the box installed before answers without
// one), and GTK's main context served from the message loop's wait set.
#pragma once

#include <memory>

#include "framework/core/StdFunc.h"
#include "platform/GtkDisplay.h"

// Installs the error box of the display; harmless a second time.
void InstallDisplayErrorBox();
// Once GTK is up, the global object "C_CDisplayContext" serves its main context.
void ServeDisplayFromWaitSet();

class CDisplayContext : public CStdFunc {
  QV_DECLARE_CLASS(CDisplayContext, CStdFunc)
 public:
  void UnregisterObjectID() override;
  // Joins the wait set; false when the context's handle cannot be had.
  bool Start();
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

 private:
  std::unique_ptr<qv::GlibContextWaitable> m_pContext;
};
