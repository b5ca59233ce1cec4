// The application settings that GetAppSettings finds for one scope, in place
// of the solution tree's; the previous source is put back at the end.
#pragma once

#include "settings/model/AppSettingsSource.h"

namespace qv::test {

class ScopedAppSettings {
 public:
  // Null: no settings are found.
  explicit ScopedAppSettings(CAppSettings* settings)
      : previousSettings_(Held()), previousSource_(SetAppSettingsSource(&HeldSettings)) {
    Held() = CTTPtr<CAppSettings>(settings);
  }
  ~ScopedAppSettings() {
    Held() = previousSettings_;
    SetAppSettingsSource(previousSource_);
  }
  ScopedAppSettings(const ScopedAppSettings&) = delete;
  ScopedAppSettings& operator=(const ScopedAppSettings&) = delete;

 private:
  static CTTPtr<CAppSettings>& Held() {
    static CTTPtr<CAppSettings> held;
    return held;
  }
  static CTTPtr<CAppSettings> HeldSettings() { return Held(); }

  CTTPtr<CAppSettings> previousSettings_;
  AppSettingsSource previousSource_;
};

}  // namespace qv::test
