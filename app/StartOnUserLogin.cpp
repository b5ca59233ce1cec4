/*
 * Keeps the desktop's autostart entry in step with an application option.
 * InitializeStartOnUserLoginOption brings the entry into line once, and the handler from
 * SubscribeStartOnUserLoginOption does so at each change event; both write through
 * SetStartOnUserLoginValue. Reading, writing and removing share one entry name, so they meet the
 * same entry.
 */
#include "app/StartOnUserLogin.h"

#include "app/LauncherCommand.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "platform/AutostartEntry.h"
#include "settings/model/AppSettings.h"

namespace qv {
namespace {

constexpr Win32Code kFileNotFound = 2;
constexpr Win32Code kPathNotFound = 3;

const std::string& EntryName() { return CThreadGlobals::Instance().ProductTitle(); }

std::string EntryNameOrApplication() {
  const std::string& title = EntryName();
  return title.empty() ? CThreadGlobals::Instance().ApplicationName() : title;
}

bool IsOptionOn(CAppSettings& settings) {
  // A missing option node counts as off.
  const CIntOptionNode* option = settings.StartOnUserLogin.Peek();
  return option && option->IntValue() != 0;
}

}  // namespace

std::string GetStartOnUserLoginCommand() { return DesktopEntryExec({LauncherProgramPath(), "-m"}); }

bool IsStartOnUserLoginValueSet() {
  std::string exec;
  // The whole text is compared, so an entry with another launcher path counts as not set and is
  // rewritten at initialization.
  return ReadAutostartExec(EntryNameOrApplication(), exec) == S_OK &&
         exec == GetStartOnUserLoginCommand();
}

bool SetStartOnUserLoginValue(bool on) {
  const std::string name = EntryNameOrApplication();
  if (on) return WriteAutostartEntry(name, name, GetStartOnUserLoginCommand()) == S_OK;
  const HRESULT hr = RemoveAutostartEntry(name);
  return hr == S_OK || hr == HResultFromWin32(kFileNotFound) ||
         hr == HResultFromWin32(kPathNotFound);
}

void InitializeStartOnUserLoginOption(CAppSettings& settings) {
  if (!IsOptionOn(settings)) return;
  if (MakeAutostartFolder() != S_OK) {
    settings.StartOnUserLogin->SetIntValue(0);
    return;
  }
  // The result is not checked: if this write fails, the option stays on.
  if (!IsStartOnUserLoginValueSet()) SetStartOnUserLoginValue(true);
}

CSPtr SubscribeStartOnUserLoginOption(CAppSettings& settings) {
  CIntOptionNode* option = settings.StartOnUserLogin.Peek();
  // Without an option or a change event there is nothing to subscribe to, and the caller gets an
  // empty pointer.
  if (!option || option->m_cidChangeEvent.IsNull()) return CSPtr();
  CSPtr callback(new CFuncCallback(option, [](void* target, DaValueList&, DaValueList&) {
    // The value is read from the option when the event arrives, not from the event's arguments.
    SetStartOnUserLoginValue(static_cast<CIntOptionNode*>(target)->IntValue() != 0);
  }));
  AddEventHandler(option, option->m_cidChangeEvent, callback.Get());
  return callback;
}

}  // namespace qv
