// A profile runner under a host node in a scratch home: the three places of
// the profile file point into scratch folders, and the objects the runner
// looks up (background work, configuration store, trace log, profile
// windows, application settings, error box) are the test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/XMLFiles.h"
#include "settings/model/AppSettings.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/stores/ConfigDataMasters.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

class CSlnDoAssocSync;

// Keeps the events it is told, in order.
class CProfileEventRecorder : public CStdFunc {
  QV_DECLARE_CLASS(CProfileEventRecorder, CStdFunc)
 public:
  struct Event {
    CID method;
    DaValueList in;
  };
  // Subscribes to every event the profile runner fires.
  void Follow(CFunc* runner);
  void MethodNotFound(DaValueList& in, DaValueList& out) override;
  // The recorded events of that key.
  std::vector<DaValueList> Of(const CID& method) const;
  std::vector<CID> Order() const;

  std::vector<Event> events;
  CID failOn = NullCID;  // an event whose handling leaves an error
};

namespace qv::test {

// Counts the files renamed into a folder under one name: every save of the
// profile puts a new file in place of the old one.
class RenameCounter {
 public:
  RenameCounter(const std::string& folder, std::string name);
  ~RenameCounter();
  RenameCounter(const RenameCounter&) = delete;
  RenameCounter& operator=(const RenameCounter&) = delete;
  int Count();

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

// What a profile runner looks up, the test's own while it lives; the
// application settings are the solution tree's.
struct ProfileSurroundings {
  ProfileSurroundings();
  ~ProfileSurroundings();
  ProfileSurroundings(const ProfileSurroundings&) = delete;
  ProfileSurroundings& operator=(const ProfileSurroundings&) = delete;

  ScopedGlobalObject settingsState{CSettingsStateMaster::ClassKey(), nullptr};
  ScopedGlobalObject stores{CAggregatedConfigDataMaster::ClassKey(), nullptr};
  CSPtr windows = CreateObjectByClassKey(CAllProfileWnds::ClassKey());
  ScopedGlobalObject windowsEntry{C_CAllProfileWnds, windows.Get()};
  ScopedTraceMessages trace;
  RecordingErrorBox errorBox;
  bool ownsBackground = false;
};

class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest();
  ~ProfileTest() override;

  CSlnDoProfileSync* Start();
  void Stop();
  // Runs the deferred calls the message loop has queued.
  void RunDeferredCalls();

  std::string UserFolder() const { return home.ConfigFolder() + "/quelvar/_QUELVAR"; }
  std::string UserProfile() const { return UserFolder() + "/default profile.xml"; }
  std::string AllUsersProfile() const {
    return home.AllUsersFolder() + "/Quelvar Settings/_QUELVAR/default profile.xml";
  }
  std::string InstalledProfile() const { return home / "install/default profile.xml"; }
  // A profile of one job with that name.
  static void WriteProfile(const std::string& path, const std::string& jobName);
  std::vector<std::string> JobNames() const;
  CSlnDoAssocSync* JobAt(size_t index) const;
  CSlnDoAssocSync* AddJob(const std::string& name);

  ScratchHome home;
  std::string previousBase = CThreadGlobals::Instance().BaseFolder();
  ScopedGlobalObject rootless{CSlnRoot::ClassKey(), nullptr};
  ProfileSurroundings surroundings;
  CSPtr& windows = surroundings.windows;
  CTTPtr<CAppSettings> appSettings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  ScopedAppSettings appSettingsSource{appSettings.Peek()};
  ScopedTraceMessages& trace = surroundings.trace;
  RecordingErrorBox& errorBox = surroundings.errorBox;
  ScopedErrorContext context;
  CSPtr host = CreateObjectByClassKey(CSlnWChildMap::ClassKey());
  CTTPtr<CProfileEventRecorder> recorder{CreateObjectByClassKey(CProfileEventRecorder::ClassKey())};
  CTTPtr<CSlnDoProfileSync> runner;
};

}  // namespace qv::test
