// The service words against a stand-in service manager on a private bus, on a
// clock that moves only while the words wait: the unit they write, the
// messages and results of start and stop, and the upgrade's steps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "service/ServiceControl.h"
#include "service/ServicePaths.h"
#include "tests/service/FakeControlClock.h"
#include "tests/support/FakeSystemManager.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Step = test::FakeSystemManager::Step;
using Calls = std::vector<std::string>;

// The unit's file name, which also ends the manager's recorded calls, as in "StartUnit " followed
// by it.
const std::string kUnit = "DrevlanBrindlevane.service";

// Each test gets its own bus, manager, clock and scratch folders, so the words run inside the test
// process without touching the machine's units or PAM files.
class ServiceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function only; a derived SetUp has to ask IsSkipped before it
    // goes on.
    if (!bus_.IsRunning()) GTEST_SKIP() << bus_.SkipReason();
    ASSERT_TRUE(manager_.IsServing());
  }

  // What the word printed, and its result in `result`.
  template <typename Word>
  std::string Output(Word word, uint32_t& result) {
    testing::internal::CaptureStdout();
    // The word's result is stored before the output is returned, so callers check `result` in a
    // statement after the one that calls Output.
    result = word();
    return testing::internal::GetCapturedStdout();
  }

  std::string UnitFile() const { return scratch_ / ("units/" + kUnit); }

  // The order of these members matters: the variables are built from scratch_, and manager_ needs
  // the bus address and reads clock_ through its lambda. Destruction in reverse order ends the
  // manager before the clock and the bus.
  test::ScratchFolder scratch_;
  test::PrivateBus bus_{true};
  const test::ScopedEnvironment units_{"QUELVAR_SYSTEMD_SYSTEM_DIR", scratch_ / "units"};
  const test::ScopedEnvironment pam_{"QUELVAR_PAM_DIR", scratch_ / "pam.d"};
  // systemd sets this variable for the services it starts. It is held absent here, so the words
  // behave the same when the tests themselves run under systemd.
  const test::ScopedEnvironment console_{"INVOCATION_ID", std::nullopt};
  test::FakeControlClock clock_;
  // The manager takes its time from the words' clock, so a step such as {"active", 1500ms} comes
  // due through the words' own waiting and costs no real time.
  test::FakeSystemManager manager_{bus_.Address(), [this] { return clock_.Now(); }};
};

TEST_F(ServiceControl, InstallWritesAUnitTheManagerAcceptsAndEnablesIt) {
  // Starting from the opposite of the expected result makes sure that the zero checked below comes
  // from the word.
  uint32_t result = 1;
  EXPECT_EQ(Output(InstallService, result), "Service installed successfully\n");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(test::ReadFile(UnitFile()),
            "# Provides functions of automatic synchronization for Drevlan synchronization tool.\n"
            "[Unit]\n"
            "Description=Drevlan Service\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=\"" +
                GetModulePath() +
                "\" \"service\"\n"
                "KillMode=process\n"
                "StateDirectory=brindlevane\n"
                "StateDirectoryMode=0700\n"
                "RuntimeDirectory=brindlevane\n"
                "RuntimeDirectoryMode=0755\n"
                "\n"
                "[Install]\n"
                "WantedBy=multi-user.target\n");
  // The manager must reload before enabling, since the unit file has only just been written.
  EXPECT_EQ(manager_.Calls(), (Calls{"Reload", "EnableUnitFiles " + kUnit}));
  const std::string pam = test::ReadFile(scratch_ / "pam.d/brindlevane");
  EXPECT_NE(pam.find("@include common-auth\n"), std::string::npos);
  EXPECT_NE(pam.find("@include common-account\n"), std::string::npos);

  // The checks above have already run at this point; without the tool only the verification of the
  // unit's syntax is left out.
  if (!test::HasProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  std::string complaints;
  EXPECT_EQ(test::RunProgramWithInput({"systemd-analyze", "verify", "--man=no", UnitFile()}, "",
                                      complaints),
            0)
      << complaints;
}

TEST_F(ServiceControl, ASecondInstallRewritesOnlyTheCommandLine) {
  fs::create_directories(scratch_ / "units");
  fs::create_directories(scratch_ / "pam.d");
  // Description and Nice stand for an administrator's own edits, and the old path for a program
  // that has since moved. Only the ExecStart line may differ afterwards.
  const std::string before =
      "[Unit]\nDescription=Edited by hand\n\n[Service]\nType=notify\n"
      "ExecStart=\"/old/place/brindlevane\" \"service\"\nNice=5\n";
  std::ofstream(UnitFile()) << before;
  std::ofstream(scratch_ / "pam.d/brindlevane") << "auth required pam_deny.so\n";
  uint32_t result = 1;
  EXPECT_EQ(Output(InstallService, result), "");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(test::ReadFile(UnitFile()),
            "[Unit]\nDescription=Edited by hand\n\n[Service]\nType=notify\n"
            "ExecStart=\"" +
                GetModulePath() + "\" \"service\"\nNice=5\n");
  // A unit that already exists is reloaded but not enabled again, which keeps an administrator's
  // choice to disable it.
  EXPECT_EQ(manager_.Calls(), Calls{"Reload"});
  // An existing PAM file is left alone too, even one that refuses everybody.
  EXPECT_EQ(test::ReadFile(scratch_ / "pam.d/brindlevane"), "auth required pam_deny.so\n");
}

TEST_F(ServiceControl, AnInstallTheManagerRefusesLeavesNoUnitSoTheNextOneEnablesIt) {
  manager_.Fail({"EnableUnitFiles"});
  uint32_t result = 0;
  EXPECT_NE(Output(InstallService, result).find("CreateService"), std::string::npos);
  EXPECT_EQ(result, 5u);
  // A unit left behind would make the next install take the path for existing units, which reloads
  // but does not enable, and the service would stay disabled.
  EXPECT_FALSE(fs::exists(UnitFile()));

  manager_.Fail({});
  EXPECT_EQ(Output(InstallService, result), "Service installed successfully\n");
  EXPECT_EQ(result, 0u);
  const Calls calls = manager_.Calls();
  // The refused call is recorded as well as the one that succeeded, hence two.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnableUnitFiles " + kUnit), 2);
}

TEST_F(ServiceControl, DeleteRemovesAnInstalledUnitAndIsSilentWithoutOne) {
  uint32_t result = 1;
  EXPECT_EQ(Output(DeleteService, result), "");
  EXPECT_EQ(result, 0u);
  // With no unit file the word ends before it asks the manager for anything.
  EXPECT_TRUE(manager_.Calls().empty());

  Output(InstallService, result);
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(Output(DeleteService, result), "Service deleted successfully\n");
  EXPECT_EQ(result, 0u);
  EXPECT_FALSE(fs::exists(UnitFile()));
  // The second Reload follows the removal, so that the manager drops the unit whose file is gone.
  EXPECT_EQ(manager_.Calls(),
            (Calls{"Reload", "EnableUnitFiles " + kUnit, "DisableUnitFiles " + kUnit, "Reload"}));
}

TEST_F(ServiceControl, WithoutTheManagerTheWordsFailAtItsOpening) {
  // The address names a socket that does not exist in the scratch folder, so connecting fails
  // while the fixture's own bus keeps running.
  const test::ScopedEnvironment nowhere("DBUS_SYSTEM_BUS_ADDRESS",
                                        "unix:path=" + scratch_ / "no-bus");
  // The plus sign turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one list.
  for (auto word : {+[] { return InstallService(); }, +[] { return DeleteService(); }}) {
    uint32_t result = 0;
    EXPECT_NE(Output(word, result).find("OpenSCManager"), std::string::npos);
    EXPECT_NE(result, 0u);
  }
  // The install must fail before it writes, or a unit would remain that the manager was never told
  // of.
  EXPECT_FALSE(fs::exists(UnitFile()));
}

// One course of a start: `before` holds the states the unit goes through until the word asks for a
// start, `onStart` those that follow the request. A state with no later step lasts for good.
struct StartCase {
  const char* name;
  std::vector<Step> before;
  std::vector<Step> onStart;
  uint32_t result;
  const char* output;
  bool asksToStart;
};

// GoogleTest finds this function by its name and prints the case's name in place of the raw bytes
// of the struct.
void PrintTo(const StartCase& example, std::ostream* out) { *out << example.name; }

class StartWord : public ServiceControl, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartWord, SaysWhatBecameOfTheStart) {
  const StartCase& example = GetParam();
  // The first argument says whether the manager knows the unit at all; the steps are its states.
  manager_.SetUnit(true, example.before);
  manager_.OnStart(example.onStart);
  uint32_t result = 0;
  EXPECT_EQ(Output([&] { return StartService(clock_); }, result), example.output);
  EXPECT_EQ(result, example.result);
  const Calls calls = manager_.Calls();
  // Only the start requests are counted, as the manager records other calls too, such as LoadUnit.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartUnit " + kUnit),
            example.asksToStart ? 1 : 0);
  // Every wait is over well before a person would give up.
  EXPECT_LT(clock_.Slept(), 15s);
}

// A reloading unit counts as running. A stop under way is waited out first: in StopEndsFirst the
// unit is inactive after 500ms and is then started, while in StopHangs it stays deactivating and
// no start is asked for. QueuedFirst still reports inactive right after the request, which must
// not be taken for a failed start. StaysStarting never gets past activating, so the wait has to
// end by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartWord,
    ::testing::Values(
        StartCase{"Running",
                  {{"active"}},
                  {},
                  0,
                  "Cannot start the service because it is already running\n",
                  false},
        StartCase{"Reloading",
                  {{"reloading"}},
                  {},
                  0,
                  "Cannot start the service because it is already running\n",
                  false},
        StartCase{"Starts",
                  {{"inactive"}},
                  {{"activating"}, {"active", 1500ms}},
                  0,
                  "Service started successfully\n",
                  true},
        StartCase{"QueuedFirst",
                  {{"failed"}},
                  {{"inactive", 0ms, true}, {"activating", 800ms}, {"active", 2500ms}},
                  0,
                  "Service started successfully\n",
                  true},
        StartCase{
            "StaysStarting", {{"inactive"}}, {{"activating"}}, 1, "Service not started\n", true},
        StartCase{"FailsToStart",
                  {{"inactive"}},
                  {{"activating"}, {"failed", 1000ms}},
                  1,
                  "Service not started\n",
                  true},
        StartCase{"StopEndsFirst",
                  {{"deactivating"}, {"inactive", 500ms}},
                  {{"active"}},
                  0,
                  "Service started successfully\n",
                  true},
        StartCase{"StopHangs",
                  {{"deactivating"}},
                  {},
                  1,
                  "Timeout waiting for service to stop\n",
                  false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ServiceControl, StartOfAnUnknownUnitFailsAtItsOpening) {
  // The state given here does not matter, since false makes the unit unknown to the manager.
  manager_.SetUnit(false, {{"inactive"}});
  uint32_t result = 0;
  EXPECT_NE(Output([&] { return StartService(clock_); }, result).find("OpenService"),
            std::string::npos);
  EXPECT_EQ(result, 1060u);
}

// The counterpart of StartCase for stopping, with a lower bound on the waiting added.
struct StopCase {
  const char* name;
  std::vector<Step> before;
  std::vector<Step> onStop;
  uint32_t result;
  const char* output;
  bool asksToStop;
  // The least time the word must have waited on the fake clock. It catches a word that reports an
  // end before the unit got there: Stops turns inactive after 2000ms, so fewer than 2000ms slept
  // would be wrong.
  std::chrono::milliseconds leastWait;
};

void PrintTo(const StopCase& example, std::ostream* out) { *out << example.name; }

class StopWord : public ServiceControl, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWord, SaysWhatBecameOfTheStop) {
  const StopCase& example = GetParam();
  manager_.SetUnit(true, example.before);
  manager_.OnStop(example.onStop);
  uint32_t result = 0;
  EXPECT_EQ(Output([&] { return StopService(clock_); }, result), example.output);
  EXPECT_EQ(result, example.result);
  const Calls calls = manager_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopUnit " + kUnit),
            example.asksToStop ? 1 : 0);
  EXPECT_GE(clock_.Slept(), example.leastWait);
  // The longest wait in the table is the 30 seconds of a stop that hangs; this bound leaves room
  // for its last polling step and still shows that the wait ends.
  EXPECT_LT(clock_.Slept(), 45s);
}

// A unit already deactivating is waited for without a second request, and gets the same 30 seconds
// before the word gives up. Ending as failed counts as stopped, as AlreadyStopping shows after
// 4000ms. AtOnce is inactive as soon as it is asked, so it needs no wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopWord,
    ::testing::Values(
        StopCase{"Stopped", {{"inactive"}}, {}, 0, "Service is already stopped\n", false, 0ms},
        StopCase{"Stops",
                 {{"active"}},
                 {{"deactivating"}, {"inactive", 2000ms}},
                 0,
                 "Service stopped successfully\n",
                 true,
                 2000ms},
        StopCase{
            "AtOnce", {{"active"}}, {{"inactive"}}, 0, "Service stopped successfully\n", true, 0ms},
        StopCase{"Hangs",
                 {{"active"}},
                 {{"deactivating"}},
                 1,
                 "Service stop timed out\n",
                 true,
                 30000ms},
        StopCase{"AlreadyStopping",
                 {{"deactivating"}, {"failed", 4000ms}},
                 {},
                 0,
                 "Service stopped successfully\n",
                 false,
                 4000ms},
        StopCase{"StoppingHangs",
                 {{"deactivating"}},
                 {},
                 1,
                 "Service stop timed out\n",
                 false,
                 30000ms}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ServiceControl, StopOfAnUnknownUnitIsSilentAndARefusedStopIsReported) {
  manager_.SetUnit(false, {{"inactive"}});
  uint32_t result = 1;
  // Stopping what does not exist is a success without a message, whereas starting it fails with
  // 1060.
  EXPECT_EQ(Output([&] { return StopService(clock_); }, result), "");
  EXPECT_EQ(result, 0u);

  manager_.SetUnit(true, {{"active"}});
  // The unit is known and active this time, so the failure comes from the stop request itself.
  manager_.Fail({"StopUnit"});
  EXPECT_NE(Output([&] { return StopService(clock_); }, result).find("ControlService"),
            std::string::npos);
  EXPECT_EQ(result, 5u);
}

// The installed program and the new copy beside it.
class Upgrade : public ServiceControl {
 protected:
  void SetUp() override {
    ServiceControl::SetUp();
    // The base class may have skipped the test, but its return does not end this function; without
    // a bus there is nothing to set up.
    if (IsSkipped()) return;
    fs::create_directories(scratch_ / "bin");
    // The old program is a small script whose text differs from the real one, so its content tells
    // whether it was replaced.
    std::ofstream(installed_) << "#!/bin/sh\nexit 0\n";
    fs::permissions(installed_, fs::perms(0755));
    fs::copy_file(QUELVAR_BRINDLEVANE, copy_);
    manager_.SetUnit(true, {{"active"}});
    // Defaults for an orderly stop and start; a test that needs another course replaces them
    // before it calls the upgrade.
    manager_.OnStop({{"deactivating"}, {"inactive", 1200ms}});
    manager_.OnStart({{"activating"}, {"active", 1000ms}});
  }

  // Both paths lie in the same folder, as PostUpgradeService accepts only a copy beside the
  // installed program.
  const std::string installed_ = scratch_ / "bin/brindlevane";
  const std::string copy_ = scratch_ / "bin/brindlevane.new";
};

TEST_F(Upgrade, AFailedCopyStartsTheInstalledServiceAgainAndDeletesNothing) {
  const std::string old = test::ReadFile(installed_);
  // The folder "gone" is never created, so the copy fails after the service has already been
  // stopped.
  const std::string missing = scratch_ / "gone/brindlevane";
  uint32_t result = 0;
  const std::string output =
      Output([&] { return UpgradeService({}, clock_, copy_, missing); }, result);
  EXPECT_EQ(result, 2u) << output;
  EXPECT_NE(output.find("CopyFile"), std::string::npos);
  EXPECT_NE(output.find("Service started successfully"), std::string::npos);
  // The exact order shows the recovery: the service is stopped, the copy fails, and the installed
  // service is started again, with no install or delete between.
  EXPECT_EQ(manager_.Calls(), (Calls{"LoadUnit " + kUnit, "StopUnit " + kUnit, "LoadUnit " + kUnit,
                                     "StartUnit " + kUnit}));
  // The new copy has to survive the failure, so that the upgrade can be tried again.
  EXPECT_TRUE(fs::exists(copy_));
  EXPECT_EQ(test::ReadFile(installed_), old);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Upgrade, TheInstalledProgramIsNeverCopiedOverItself) {
  uint32_t result = 0;
  const std::string output =
      Output([&] { return UpgradeService({}, clock_, installed_, installed_); }, result);
  EXPECT_EQ(result, 32u) << output;
  EXPECT_EQ(test::ReadFile(installed_), "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(fs::exists(installed_));
}

TEST_F(Upgrade, AServiceThatDoesNotStopIsNotUpgraded) {
  // The unit stays deactivating, so the stop times out on the fake clock. The program must not be
  // replaced while its service may still be running.
  manager_.OnStop({{"deactivating"}});
  uint32_t result = 0;
  Output([&] { return UpgradeService({}, clock_, copy_, installed_); }, result);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(test::ReadFile(installed_), "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(fs::exists(copy_));
}

TEST_F(Upgrade, PostUpgradeRefusesWhatIsNoCopyBesideIt) {
  uint32_t result = 0;
  Output(
      [&] {
        // Two words are one too few, which gives result 1; the names below come with all three
        // words and are refused for what they say, with 87.
        return PostUpgradeService(std::vector<std::u16string>{u"a", u"1"}, clock_);
      },
      result);
  EXPECT_EQ(result, 1u);
  const std::string outside = scratch_ / "outside";
  std::ofstream(outside) << "keep";
  // These names climb out of the folder, are empty, name the parent folder or are absolute. Any of
  // them could lead the step to a file other than the copy.
  for (const std::u16string name : {u"../outside", u"", u"..", u"/etc/hostname"}) {
    const std::vector<std::u16string> words{name, u"0", u"0"};
    Output([&] { return PostUpgradeService(words, clock_); }, result);
    EXPECT_EQ(result, 87u);
  }
  EXPECT_TRUE(fs::exists(outside));
  // The refusal comes before the manager is asked for anything, so a bad name cannot stop or start
  // the service.
  EXPECT_TRUE(manager_.Calls().empty());
}

// The real program, copied beside an installed one, upgrades it: the copy
// takes the installed program's place and is gone once the upgrading process
// has ended; the service is then installed again, or with "no" removed.
TEST_F(Upgrade, TheCopyTakesThePlaceOfTheInstalledProgramAndGoes) {
  for (const bool reinstall : {false, true}) {
    SCOPED_TRACE(reinstall ? "re-install" : "no");
    // The first pass uses up the copy that SetUp made, so the second needs a new one.
    if (reinstall) fs::copy_file(QUELVAR_BRINDLEVANE, copy_, fs::copy_options::overwrite_existing);
    fs::create_directories(scratch_ / "units");
    // The unit is written anew for each pass, because the pass with "no" deletes it. The old path
    // lets the re-install show that it rewrites the command line.
    std::ofstream(UnitFile()) << "[Service]\nType=notify\nExecStart=\"/old/brindlevane\" service\n";
    // The program waits on its own clock, which the stand-in does not see.
    manager_.SetUnit(true, {{"active"}});
    manager_.OnStop({{"inactive"}});
    manager_.OnStart({{"active"}});
    std::vector<std::string> command{copy_, "upgrade"};
    if (!reinstall) command.push_back("no");
    std::string output;
    EXPECT_EQ(test::RunProgramWithInput(command, "", output), 0) << output;
    // The output ends when the last of the two processes has ended.
    EXPECT_FALSE(fs::exists(copy_)) << output;
    EXPECT_EQ(test::ReadFile(installed_), test::ReadFile(QUELVAR_BRINDLEVANE));
    // No file under this temporary name may be left beside the program once the upgrade is done.
    EXPECT_FALSE(fs::exists(installed_ + ".upgrading"));
    const Calls calls = manager_.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopUnit " + kUnit), calls.end());
    if (reinstall) {
      // The command line names the installed path and not the copy's, though the upgrade was begun
      // by the copy, which no longer exists.
      EXPECT_EQ(test::ReadFile(UnitFile()),
                "[Service]\nType=notify\nExecStart=\"" + installed_ + "\" \"service\"\n");
      EXPECT_NE(output.find("Service started successfully"), std::string::npos) << output;
    } else {
      EXPECT_FALSE(fs::exists(UnitFile()));
      EXPECT_NE(output.find("Service deleted successfully"), std::string::npos) << output;
    }
  }
}

}  // namespace
}  // namespace qv
