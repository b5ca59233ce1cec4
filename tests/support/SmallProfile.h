// A small profile that the application's look-ups find without a running
// application: a profile runner (not activated) below a stand-in root, with
// the jobs "Alpha" (a local folder and an FTP folder whose location holds a
// password) and a second job, and the group "Team" holding Alpha. For
// programs that drive the profile page's interface (the page fixture, the
// command interface's fuzz target); it needs the library only.
#pragma once

#include <string>

#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/FuncPtr.h"
#include "settings/model/AppSettingsSource.h"

namespace qv::test {

class SmallProfile {
 public:
  static constexpr char kFtpPassword[] = "S3cret-Fixture-Pass";

  // Installs the root, the application settings and the background work;
  // the settings found before come back at the end.
  SmallProfile();
  ~SmallProfile();
  SmallProfile(const SmallProfile&) = delete;
  SmallProfile& operator=(const SmallProfile&) = delete;

  // A fresh profile in place of the one before; false when it could not be made.
  bool Renew(const std::string& localFolder, const std::string& secondName = "Beta");
  // The caller's runner in place of the small profile's, as the look-ups find it.
  void UseRunner(CSlnDoProfileSync* runner);
  // Drops the profile.
  void Clear();
  CSlnDoProfileSync* Runner() const;

 private:
  CSPtr root_;
  AppSettingsSource previousSource_ = nullptr;
};

}  // namespace qv::test
