#include <gtest/gtest.h>

#include <filesystem>

#include "app/WindowsTaskScheduler.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr CID kJob = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
constexpr const char* kJobUnit = "Quelvar_-7B0123456789ABCDEFFEDCBA9876543210-7D.service";

// The localisation of the shipped language files, the launcher under an
// application folder with a space, and the unit files in a scratch folder.
class WindowsTaskSchedulerTest : public ::testing::Test {
 protected:
  WindowsTaskSchedulerTest() {
    CThreadGlobals::Instance().SetBaseFolder(QUELVAR_STAGE_DIR);
    localisation = std::make_unique<test::ScopedGlobalLocMaster>(test::NewLocMaster());
    CThreadGlobals::Instance().SetBaseFolder("/opt/Quelvar Suite");
  }
  ~WindowsTaskSchedulerTest() override {
    localisation.reset();
    CThreadGlobals::Instance().SetBaseFolder(savedBase);
  }

  std::vector<std::string> UnitFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::string UnitText() const { return test::ReadFile(folder + "/" + kJobUnit); }
  std::string ExecStart() const {
    const std::string text = UnitText();
    const size_t start = text.find("ExecStart=");
    return start == std::string::npos ? "" : text.substr(start, text.find('\n', start) - start);
  }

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
    EXPECT_TRUE(scheduler->DeleteTask(kJob));
  }
  const std::string refused[] = {"a\nExecStartPre=/bin/sh -c id", "a\rb", std::string("a\0b", 3)};
  for (const std::string& name : refused) {
    EXPECT_FALSE(scheduler->RegisterTask(kJob, name));
    EXPECT_TRUE(UnitFiles().empty());
  }
}

TEST_F(WindowsTaskSchedulerTest, TheServiceManagerAcceptsTheUnit) {
  if (!test::HasProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  // The launcher must be there to be accepted.
  CThreadGlobals::Instance().SetBaseFolder(scratch / "app");
  fs::create_directories(scratch / "app/bin");
  test::WriteFile(scratch / "app/bin/quelvar", "#!/bin/sh\n");
  fs::permissions(scratch / "app/bin/quelvar", fs::perms::owner_all);
  for (const std::string name : {"Documents", "My \"best\" job", "50% of $HOME"}) {
    ASSERT_TRUE(scheduler->RegisterTask(kJob, name)) << name;
    EXPECT_EQ(test::RunProgram({"systemd-analyze", "verify", "--man=no", folder + "/" + kJobUnit}),
              0)
        << UnitText();
    EXPECT_TRUE(scheduler->DeleteTask(kJob));
  }
}

TEST(WindowsTaskSchedulerConsole, NothingIsStartedAndTheAnswerIsTrue) {
  EXPECT_TRUE(ShowTaskSchedulerConsole());
}

}  // namespace
}  // namespace qv
