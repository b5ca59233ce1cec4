// A small real profile for the JSON command interface: a profile runner in
// a scratch home, found as the application finds it, with the jobs "Alpha"
// (a local folder and an FTP folder whose location holds a password) and
// "Beta" (two folders without locations), and the group "Team" holding
// Alpha. Texts name the objects by placeholders: {A} and {B} the jobs' IDs,
// {R1} and {R2} Alpha's folders, {Q1} and {Q2} Beta's folders, {LOCAL} the
// local folder's path as JSON writes it, {EMPTY} the name of a folder
// without location, and those a test adds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/AppSettings.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

class CSlnDoAssocSync;
class CSyncSuperTreeDoc;

// Answers the look-ups of the profile runner with the test's runner.
class CRestTestRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CRestTestRoot, CSlnRoot)
 public:
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
  CWPtr m_Runner;
};

// Counts the events the runner fires, by method key.
class CRestEventCounter : public CStdFunc {
  QV_DECLARE_CLASS(CRestEventCounter, CStdFunc)
 public:
  void MethodNotFound(DaValueList& in, DaValueList& out) override;
  std::vector<CID> events;
  size_t Of(const CID& event) const;
};

namespace qv::test {

inline constexpr char kFtpPassword[] = "s3cr3t-Pass";

class RestTestWorld : public ::testing::Test {
 protected:
  RestTestWorld();
  ~RestTestWorld() override;

  // The reply to the request, both with placeholders filled in.
  std::string Ask(const std::string& request);
  std::string Expand(std::string text) const;
  std::vector<std::string> JobNames() const;
  // While it lives, the settings count as administered.
  struct Administered {
    Administered();
    ScopedGlobalObject state;
  };

  ScratchHome home;
  std::string previousBase;
  ScopedGlobalObject settingsState;
  ScopedGlobalObject stores;
  ScopedGlobalObject windows;
  ScopedTraceMessages trace;
  RecordingErrorBox errorBox;
  CTTPtr<CAppSettings> appSettings;
  ScopedAppSettings appSettingsSource;
  ScopedErrorContext context;
  CSPtr host;
  CTTPtr<CSlnDoProfileSync> runner;
  CTTPtr<CRestEventCounter> recorder;
  CSlnDoAssocSync* alpha = nullptr;
  CSlnDoAssocSync* beta = nullptr;
  CSyncSuperTreeDoc* alphaLocal = nullptr;
  CSyncSuperTreeDoc* alphaFtp = nullptr;
  ScratchFolder folders;
  std::string localFolder;
  std::vector<std::pair<std::string, std::string>> placeholders;

 private:
  bool ownsBackground_ = false;
  CSPtr root_;
  std::unique_ptr<ScopedGlobalObject> rootEntry_;
};

}  // namespace qv::test
