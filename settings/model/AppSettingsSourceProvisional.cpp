// Stand-in until the solution root hands out the settings of its application
// settings node: whoever holds the application settings keeps them in the
// global object map under "C_CAppSettings".
#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/AppSettingsSource.h"

CTTPtr<CAppSettings> GetAppSettings(bool report) {
  const DaValue held = LookupGlobalObject(CAppSettings::ClassKey());
  auto* settings = held.IsObject() && !held.GetPtr()->IsDestroyed()
                       ? dynamic_cast<CAppSettings*>(held.GetPtr())
                       : nullptr;
  if (!settings && report) QV_GENERAL_ERROR("GetAppSettings");
  return CTTPtr<CAppSettings>(settings);
}
