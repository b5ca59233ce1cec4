/*
 * Finds the application settings through a replaceable function, asking it anew on each call
 * instead of keeping the object.
 */
#include "settings/model/AppSettingsSource.h"

#include "framework/errors/GeneralError.h"

namespace {

AppSettingsSource g_source = nullptr;

}  // namespace

AppSettingsSource SetAppSettingsSource(AppSettingsSource source) {
  const AppSettingsSource previous = g_source;
  g_source = source;
  return previous;
}

CTTPtr<CAppSettings> GetAppSettings(bool report) {
  CTTPtr<CAppSettings> settings = g_source ? g_source() : CTTPtr<CAppSettings>();
  // Settings that are already destroyed count as none, so they also lead to the error when it is
  // wanted.
  if (settings.Peek() && settings.Peek()->IsDestroyed()) settings = CTTPtr<CAppSettings>();
  if (!settings.Peek() && report) QV_GENERAL_ERROR("GetAppSettings");
  return settings;
}
