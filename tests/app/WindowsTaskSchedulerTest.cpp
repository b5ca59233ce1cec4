/*
 * Drives the task scheduler through its object and checks the systemd user units it leaves on
 * disk: a service that runs one job and, once a schedule is given, a timer beside it. The base
 * fixture points the unit folder at a scratch folder through an environment variable, so the tests
 * read the result back as plain files. The timer fixture adds a private session bus and a
 * recording manager, whose call list shows what was asked and in which order. Two tests also have
 * systemd-analyze judge the written units.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/WindowsTaskScheduler.h"
#include "tests/support/FakeSystemManager.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The two words in sequence give the 32 hexadecimal digits found in the unit names, in the
// description and in place of a job name that cannot be passed on.
constexpr CID kJob = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
constexpr const char* kJobUnit = "Quelvar_-7B0123456789ABCDEFFEDCBA9876543210-7D.service";
// Differs from the service only in its suffix: a systemd timer that names no unit starts the
// service of the same name.
constexpr const char* kJobTimer = "Quelvar_-7B0123456789ABCDEFFEDCBA9876543210-7D.timer";

// The localisation of the shipped language files, the launcher under an
// application folder with a space, and the unit files in a scratch folder.
class WindowsTaskSchedulerTest : public ::testing::Test {
 protected:
  // The language files load while the base folder is the stage folder; only then does it move to
  // the path with a space that the expected command lines hold.
  WindowsTaskSchedulerTest() {
    CThreadGlobals::Instance().SetBaseFolder(QUELVAR_STAGE_DIR);
    localisation = std::make_unique<test::ScopedGlobalLocMaster>(test::NewLocMaster());
    CThreadGlobals::Instance().SetBaseFolder("/opt/Quelvar Suite");
  }
  // This body runs before the members are destroyed, so the localisation goes first, then the base
  // folder is put back, and the environment variable and scratch folder follow.
  ~WindowsTaskSchedulerTest() override {
    localisation.reset();
    CThreadGlobals::Instance().SetBaseFolder(savedBase);
  }

  // With the error code a folder that does not exist yet gives an empty list instead of an
  // exception. The order of the names is unspecified, so tests compare names only where one file
  // is expected.
  std::vector<std::string> UnitFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::string UnitText(const char* file = kJobUnit) const { return test::ReadFile(folder + "/" + file); }
  // A launcher in an application folder of the test's: the service manager
  // accepts a unit only when its program is there.
  void PlaceLauncher() {
    // Must run before a task is registered, because the unit takes the launcher's path from the
    // base folder in force at that time.
    CThreadGlobals::Instance().SetBaseFolder(scratch / "app");
    fs::create_directories(scratch / "app/bin");
    test::WriteFile(scratch / "app/bin/quelvar", "#!/bin/sh\n");
    fs::permissions(scratch / "app/bin/quelvar", fs::perms::owner_all);
  }
  // Gives the whole line without its line end, or an empty string when the unit has none.
  std::string ExecStart() const {
    const std::string text = UnitText();
    const size_t start = text.find("ExecStart=");
    return start == std::string::npos ? "" : text.substr(start, text.find('\n', start) - start);
  }

  // Initialised before the constructor's body changes the base folder, so it holds the value to
  // restore. The members below depend on their order too: the folder needs the scratch folder, and
  // the variable needs the folder.
  const std::string savedBase = CThreadGlobals::Instance().BaseFolder();
  test::ScratchFolder scratch;
  std::string folder = scratch / "systemd/user";
  test::ScopedEnvironment redirected{"QUELVAR_SYSTEMD_USER_DIR", folder};
  std::unique_ptr<test::ScopedGlobalLocMaster> localisation;
  CTTPtr<CWindowsTaskScheduler> scheduler{CreateObjectByClassKey(CID("C_CWindowsTaskScheduler"))};
};

TEST_F(WindowsTaskSchedulerTest, RegisteringWritesAServiceThatSynchronisesTheJobAndEnds) {
  ASSERT_NE(scheduler.Peek(), nullptr);
  ASSERT_TRUE(scheduler->RegisterTask(kJob, "Documents"));
  EXPECT_EQ(UnitFiles(), std::vector<std::string>{kJobUnit});
  EXPECT_EQ(
      UnitText(),
      "[Unit]\n"
      "Description=Quelvar synchronizes the job \"Documents\" (ID "
      "0123456789ABCDEFFEDCBA9876543210)\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n"
      "ExecStart=\"/opt/Quelvar Suite/bin/quelvar\" \"-e\" \"-m\" \"-l\" \"-s\" \"Documents\"\n");
}

// An existing unit counts as success and is not rewritten, even when the job's name has changed
// since.
TEST_F(WindowsTaskSchedulerTest, RegisteringAgainLeavesTheTaskAsItIs) {
  ASSERT_TRUE(scheduler->RegisterTask(kJob, "Documents"));
  const std::string first = UnitText();
  EXPECT_TRUE(scheduler->RegisterTask(kJob, "Renamed"));
  EXPECT_EQ(UnitText(), first);
  EXPECT_EQ(UnitFiles().size(), 1u);
}

TEST_F(WindowsTaskSchedulerTest, DeletingRemovesOnlyAnExistingTask) {
  const CID other = CID::FromWords(1, 2);
  EXPECT_FALSE(scheduler->DeleteTask(kJob));
  ASSERT_TRUE(scheduler->RegisterTask(kJob, "Documents"));
  ASSERT_TRUE(scheduler->RegisterTask(other, "Photos"));
  EXPECT_EQ(UnitFiles().size(), 2u);
  EXPECT_TRUE(scheduler->DeleteTask(kJob));
  // The words 1 and 2 are each padded to 16 digits, which gives the name of the unit that stays.
  EXPECT_EQ(UnitFiles(),
            std::vector<std::string>{"Quelvar_-7B00000000000000010000000000000002-7D.service"});
  EXPECT_FALSE(scheduler->DeleteTask(kJob));
}

TEST_F(WindowsTaskSchedulerTest, HostileJobNamesStayOneArgumentOrAreRefused) {
  const std::string launch = R"(ExecStart="/opt/Quelvar Suite/bin/quelvar" "-e" "-m" "-l" "-s" )";
  const std::pair<std::string, std::string> carried[] = {
      // The command-line words cannot hold a double quote: the ID stands for the job.
      {R"(x" "lf" "/etc/passwd)", R"("0123456789ABCDEFFEDCBA9876543210")"},
      {"50% of $HOME", R"("50%% of $$HOME")"},
      {R"(C:\Jobs\)", R"("C:\\Jobs\\")"},
  };
  for (const auto& [name, word] : carried) {
    ASSERT_TRUE(scheduler->RegisterTask(kJob, name)) << name;
    EXPECT_EQ(ExecStart(), launch + word);
    // The unit must go before the next name, as registering over it would keep the old command
    // line.
    EXPECT_TRUE(scheduler->DeleteTask(kJob));
  }
  // A line end would let the rest of the name stand as a directive of its own. The explicit length
  // of 3 keeps the zero byte and the b after it, where a plain literal would stop at "a".
  const std::string refused[] = {"a\nExecStartPre=/bin/sh -c id", "a\rb", std::string("a\0b", 3)};
  for (const std::string& name : refused) {
    EXPECT_FALSE(scheduler->RegisterTask(kJob, name));
    EXPECT_TRUE(UnitFiles().empty());
  }
}

TEST_F(WindowsTaskSchedulerTest, TheServiceManagerAcceptsTheUnit) {
  if (!test::HasProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  PlaceLauncher();
  for (const std::string name : {"Documents", "My \"best\" job", "50% of $HOME"}) {
    ASSERT_TRUE(scheduler->RegisterTask(kJob, name)) << name;
    EXPECT_EQ(test::RunProgram({"systemd-analyze", "verify", "--man=no", folder + "/" + kJobUnit}),
              0)
        << UnitText();
    EXPECT_TRUE(scheduler->DeleteTask(kJob));
  }
}

TEST_F(WindowsTaskSchedulerTest, WithoutAnOptionsWindowTheScheduleIsNotAskedAndTheAnswerIsTrue) {
  // True does not mean that a task exists: no unit file is written.
  EXPECT_TRUE(ShowTaskSchedulerConsole(*scheduler.Peek(), kJob, "Documents"));
  EXPECT_TRUE(UnitFiles().empty());
}

// The task's timer, given to the user's service manager: a stand-in on a
// private session bus that records every call.
class TaskTimerTest : public WindowsTaskSchedulerTest {
 protected:
  void SetUp() override {
    // A missing bus skips the test, but a manager that does not serve on a running bus fails it.
    if (!bus.IsRunning()) GTEST_SKIP() << bus.SkipReason();
    ASSERT_TRUE(manager.IsServing());
  }

  // Declared before the manager, which needs its address, and so destroyed after it.
  test::PrivateBus bus;
  test::FakeSystemManager manager{bus.Address()};
};

TEST_F(TaskTimerTest, AScheduleWritesATimerBesideTheServiceAndTheManagerEnablesAndStartsIt) {
  // Weekly on day 1 at 7:30 becomes "Mon *-*-* 07:30:00"; the daily schedule further down has no
  // use for its day and starts with "*-*-*".
  const CalendarSchedule monday{CalendarSchedule::Repeat::kWeekly, 1, 7, 30};
  ASSERT_EQ(scheduler->ScheduleTask(kJob, "Documents", monday), 0u);
  EXPECT_EQ(UnitText(kJobTimer),
            "[Unit]\n"
            "Description=Quelvar synchronizes the job \"Documents\" (ID "
            "0123456789ABCDEFFEDCBA9876543210)\n"
            "\n"
            "[Timer]\n"
            "OnCalendar=Mon *-*-* 07:30:00\n"
            "Persistent=true\n"
            "\n"
            "[Install]\n"
            "WantedBy=timers.target\n");
  EXPECT_NE(ExecStart().find(R"("-s" "Documents")"), std::string::npos) << UnitText();
  // The reload comes first so that the manager knows the new file; the restart puts the schedule
  // into force even when the timer already runs.
  EXPECT_EQ(manager.Calls(), (std::vector<std::string>{"Reload", std::string("EnableUnitFiles ") + kJobTimer,
                                                       std::string("RestartUnit ") + kJobTimer}));
  CalendarSchedule read;
  ASSERT_TRUE(scheduler->TaskSchedule(kJob, read));
  EXPECT_EQ(OnCalendarOf(read), "Mon *-*-* 07:30:00");

  // Another schedule takes the timer's place; the service stays.
  const std::string service = UnitText();
  ASSERT_EQ(scheduler->ScheduleTask(kJob, "Renamed", {CalendarSchedule::Repeat::kDaily, 1, 6, 0}), 0u);
  EXPECT_NE(UnitText(kJobTimer).find("OnCalendar=*-*-* 06:00:00\n"), std::string::npos);
  EXPECT_EQ(UnitText(), service);
  EXPECT_EQ(manager.Calls().back(), std::string("RestartUnit ") + kJobTimer);
}

TEST_F(TaskTimerTest, DeletingTheTaskStopsAndDisablesItsTimerAndRemovesBothFiles) {
  ASSERT_EQ(scheduler->ScheduleTask(kJob, "Documents", {}), 0u);
  // Scheduling has made calls of its own, so only those after this count belong to the deletion.
  const size_t before = manager.Calls().size();
  EXPECT_TRUE(scheduler->DeleteTask(kJob));
  EXPECT_TRUE(UnitFiles().empty());
  const std::vector<std::string> calls = manager.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
            (std::vector<std::string>{std::string("StopUnit ") + kJobTimer,
                                      std::string("DisableUnitFiles ") + kJobTimer, "Reload"}));
  // A task without a timer asks the manager nothing.
  ASSERT_TRUE(scheduler->RegisterTask(kJob, "Documents"));
  EXPECT_TRUE(scheduler->DeleteTask(kJob));
  EXPECT_EQ(manager.Calls().size(), calls.size());
}

TEST_F(TaskTimerTest, AManagerThatRefusesOrIsNotThereFailsTheSchedule) {
  manager.Fail({"EnableUnitFiles"});
  // Zero is success; a refusal by the manager must come back as exactly 5.
  EXPECT_EQ(scheduler->ScheduleTask(kJob, "Documents", {}), 5u);
  // From here to the end of the test the session bus address names a socket that does not exist.
  const test::ScopedEnvironment nowhere("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch / "no-bus");
  EXPECT_NE(scheduler->ScheduleTask(kJob, "Documents", {}), 0u);
  EXPECT_NE(scheduler->ScheduleTask(kJob, "Documents", {CalendarSchedule::Repeat::kDaily, 1, 24, 0}),
            0u);
}

TEST_F(TaskTimerTest, TheServiceManagerAcceptsTheTimer) {
  if (!test::HasProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  PlaceLauncher();
  ASSERT_EQ(scheduler->ScheduleTask(kJob, "Documents",
                                    {CalendarSchedule::Repeat::kMonthly, CalendarSchedule::kLastDay, 23, 0}),
            0u);
  EXPECT_EQ(test::RunProgram({"systemd-analyze", "verify", "--man=no", folder + "/" + kJobTimer}), 0)
      << UnitText(kJobTimer);
}

}  // namespace
}  // namespace qv
