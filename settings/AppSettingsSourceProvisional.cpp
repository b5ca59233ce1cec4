// Stand-in until the solution root hands out the settings of its application
// settings node: whoever holds the application settings keeps them in the
// global object map under "C_CAppSettings".
#include "framework/GeneralError.h"
#include "framework/Globals.h"
#include "settings/AppSettingsSource.h"

CTTPtr<CAppSettings> GetAppSettings(bool report) {
  const DaValue held = LookupGlobalObject(CAppSettings::ClassKey());
  auto* settings = held.IsObject() && !held.GetPtr()->IsDestroyed()
                       ? dynamic_cast<CAppSettings*>(held.GetPtr())
                       : nullptr;
  if (!settings && report) QV_GENERAL_ERROR("GetAppSettings");
  return CTTPtr<CAppSettings>(settings);
}
