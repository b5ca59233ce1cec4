// A small world for the start-up's command lines and its end: a solution
// root that answers the profile runner, a profile of test jobs whose status
// the test sets and whose commands it records, the main window, a fresh job
// collection, the trace list and a scheduler on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppMainWindow.h"
#include "app/JobCollection.h"
#include "app/MainApp.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/threads/Scheduler.h"
#include "messages/TraceMessages.h"
#include "settings/localisation/LocMaster.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {

// The commands the test jobs were given, as "<job>:<command>" with the
// commands "auto", "analyse", "stop" and "other".
std::vector<std::string>& JobCommands();

class CTestJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CTestJob, CSlnDoAssocSync)
 public:
  int32_t GetAggregatedGeneralStatus() override { return m_nTestStatus; }
  CommandOutcome TakeUserCommand(const CID& command, const DaValue& argument) override;
  // The job's run ended (the stop it was asked for is done).
  void EndRun();

  int32_t m_nTestStatus = 0;
};

// A profile runner whose general status the test sets.
class CTestRunner : public CSlnDoProfileSync {
  QV_DECLARE_CLASS(CTestRunner, CSlnDoProfileSync)
 public:
  int32_t GetAggregatedGeneralStatus() override { return m_nTestStatus; }
  int32_t m_nTestStatus = 0;
};

// The root answers the node of the user's work and the profile runner itself.
class CTestRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CTestRoot, CSlnRoot)
 public:
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
  CSPtr m_spRunner;
};

// The scheduler's time, moved by the test.
uint64_t& TestNow();

class StartupWorld : public testing::Test {
 protected:
  StartupWorld();
  ~StartupWorld() override;

  CTestJob* AddJob(const std::string& name, int32_t status = 0, bool startup = false,
                   bool beforeLogOut = false);
  void SetProfileStatus(int32_t status);
  // The main window's handling of the line.
  void CommandLine(const std::string& line, bool own);
  CCollectionAssociation& Collection();
  CollectionFinish Finish();
  // A new empty collection from here on.
  void ResetCollection();
  // "<job>:<action>" of the collected jobs, sorted.
  std::vector<std::string> Collected();
  // The texts the trace list got.
  std::vector<std::string> TraceTexts();
  // The quit message's code when it is queued (taken out), else nothing.
  std::optional<int> TakeQuit();
  // Moves the clock on and runs what fell due.
  void Advance(uint64_t units);
  // The profile windows' registry holds a window of the test's profile.
  bool ProfileWindowShown();

  ScratchHome m_Home;
  StagedApplicationFolder m_Application;
  CTTPtr<CLocMaster> m_Master = NewLocMaster();
  ScopedGlobalLocMaster m_GlobalMaster{m_Master};
  RecordingErrorBox m_Boxes;
  CTTPtr<CAppSettings> m_Settings;
  std::unique_ptr<ScopedAppSettings> m_AppSettings;
  CTTPtr<CTestRoot> m_Root;
  CTTPtr<CTestRunner> m_Runner;
  CTTPtr<CSyncProfileDoc> m_Profile;
  CTTPtr<CAppMWnd> m_Window;
  CTTPtr<CAllProfileWnds> m_Windows;
  std::vector<std::unique_ptr<ScopedGlobalObject>> m_Globals;
  CStartCommandLine m_SavedStart;
};

}  // namespace qv::test
