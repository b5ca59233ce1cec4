// CSettingsHandler: a callable object for an option node's handler slots.
// Every call goes to one function of the settings object it was made for;
// nodes hold handlers weakly, so the settings object keeps it.
#pragma once

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CSettingsHandler : public CStdFunc {
  QV_DECLARE_CLASS(CSettingsHandler, CStdFunc)
 public:
  template <typename Settings>
  using Function = void (Settings::*)(DaValueList& in, DaValueList& out);

  template <typename Settings>
  static CTTPtr<CSettingsHandler> Bind(Settings* settings, Function<Settings> function) {
    CTTPtr<CSettingsHandler> handler;
    handler.MakeNew();
    handler->m_wpSettings.Assign(settings);
    handler->m_pFunction = static_cast<MethodHandler>(function);
    return handler;
  }

  // Calls the function whatever the method key; nothing once the settings are gone.
  void Dispatch(DaValueList& in, DaValueList& out) override;

 private:
  CWPtr m_wpSettings;
  MethodHandler m_pFunction = nullptr;
};
