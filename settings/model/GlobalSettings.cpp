#include "settings/model/GlobalSettings.h"

#include "framework/core/Globals.h"
#include "settings/model/JobOptionLists.h"

namespace {

// Start-up makes the global settings after the power manager, through the
// hooks this layer installs in the framework.
void MakeGlobalSettings() {
  CThreadGlobals::Instance().CreateGlobalObject(CGlobalSettings::ClassKey());
}
void DropGlobalSettings() { DropGlobalObject(CGlobalSettings::ClassKey()); }
const bool g_globalSettingsInstalled =
    (qv::InstallGlobalObject(qv::InstalledGlobal::kGlobalSettings,
                             {MakeGlobalSettings, DropGlobalSettings}),
     true);

}  // namespace

void CGlobalSettings::UnregisterObjectID() {
  qv::ReleaseJobOptionLists();
  CStdFunc::UnregisterObjectID();
}
