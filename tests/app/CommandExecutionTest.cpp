// Command lines as the main window carries them out: the jobs they collect
// and start, the names that match nothing, pause, the finish they ask for,
// the start-up jobs and the profile window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/solution/SlnRoot.h"
#include "tests/app/StartupWorld.h"

namespace qv::test {
namespace {

using Texts = std::vector<std::string>;

// Each test sets up jobs in the inherited world, hands `CommandLine` a line, and reads back what
// was collected, commanded, traced or asked to finish. The flag after the line tells the program's
// own start line (true) from one forwarded to it later (false).
class CommandLines : public StartupWorld {};

TEST_F(CommandLines, TheJobWordsCollectTheNamedJobsOrEveryIdleOne) {
  AddJob("A");
  // Busy appears in no expected list: a line without names passes over a job in this state.
  AddJob("Busy", 3);
  AddJob("B");
  struct Case {
    const char* line;
    Texts collected;
    // With `-s` a job is both collected and commanded; with `-a` it is commanded only, so
    // `collected` stays empty.
    Texts commands;
  } cases[] = {
      {"-m -s", {"A:0", "B:0"}, {"A:auto", "B:auto"}},
      {"-m -s B", {"B:0"}, {"B:auto"}},
      {"-m -a", {}, {"A:analyse", "B:analyse"}},
      {"-m -a A", {}, {"A:analyse"}},
  };
  for (const Case& c : cases) {
    // The recorded commands add up across lines, so each case starts from an empty record.
    JobCommands().clear();
    CommandLine(c.line, false);
    EXPECT_EQ(Collected(), c.collected) << c.line;
    // The collection starts its jobs in an order of its own.
    Texts commands = JobCommands();
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, c.commands) << c.line;
    ResetCollection();
  }
}

TEST_F(CommandLines, UnknownAndBusyNamesAreReportedOneByOneAndTheRestRun) {
  AddJob("A");
  AddJob("Busy", 3);
  CommandLine("-m -s Nope Busy A Gone", false);
  EXPECT_EQ(Collected(), Texts{"A:0"});
  // The messages follow the order of the names on the line; A, between them, starts without one.
  EXPECT_EQ(TraceTexts(),
            (Texts{"There is no job named \"Nope\".", "The job \"Busy\" is running already.",
                   "There is no job named \"Gone\"."}));
}

TEST_F(CommandLines, PauseWithSynchroniseEmptiesTheListAndStartsAllAndResumeResumes) {
  AddJob("A");
  AddJob("B");
  CommandLine("-m -p -s A", false);
  EXPECT_TRUE(m_Root->IsProfilePaused());
  // B is collected although the line names only A: with `-p` the names don't narrow the choice.
  EXPECT_EQ(Collected(), (Texts{"A:0", "B:0"}));
  CommandLine("-m -r", false);
  EXPECT_FALSE(m_Root->IsProfilePaused());
}

TEST_F(CommandLines, TheOwnLineWithEEndsAfterItsJobAForwardedOneDoesNot) {
  CTestJob* job = AddJob("A");
  CommandLine("-m -e -s A", false);
  EXPECT_EQ(Finish().method, NullCID);
  // Ending the run also leaves A idle for the second line, which would otherwise find it busy.
  job->EndRun();
  EXPECT_EQ(TakeQuit(), std::nullopt);

  CommandLine("-m -e -s A", true);
  const CollectionFinish finish = Finish();
  EXPECT_EQ(finish.method, M_ExitApplication);
  EXPECT_EQ(finish.stopOnMessages, 2);
  EXPECT_EQ(finish.exitWhenFinished, 1);
  // The finish is only noted so far; the quit, with code 0, comes once the job's run ends.
  EXPECT_EQ(TakeQuit(), std::nullopt);
  job->EndRun();
  EXPECT_EQ(TakeQuit(), 0);
}

TEST_F(CommandLines, StartupJobsRunOnTheOwnLineOrOnTheFirstLaterLineWithoutL) {
  AddJob("Plain");
  AddJob("AtLogIn", 0, true);
  CommandLine("-m", true);
  EXPECT_EQ(JobCommands(), Texts{"AtLogIn:auto"});
  CommandLine("-m", false);
  // The record isn't cleared here, so a second start of AtLogIn would make the count 2.
  EXPECT_EQ(JobCommands().size(), 1u);

  JobCommands().clear();
  // This leaves the start-up jobs still due, although an earlier line has already run them.
  CMainApp::Instance().m_StartCommandLine.m_bSkipStartupJobs = 1;  // started with l
  CommandLine("-m -l", true);
  CommandLine("-m -l", false);
  EXPECT_TRUE(JobCommands().empty());
  CommandLine("-m", false);
  EXPECT_EQ(JobCommands(), Texts{"AtLogIn:auto"});
  CommandLine("-m", false);
  EXPECT_EQ(JobCommands().size(), 1u);
}

TEST_F(CommandLines, WithoutMTheProfileWindowOfTheProfileComesForward) {
  AddJob("A", 0);
  CommandLine("-m", false);
  EXPECT_FALSE(ProfileWindowShown());
  CommandLine("", false);
  EXPECT_TRUE(ProfileWindowShown());
  // A second line brings the same window forward.
  const CSPtr first = GetCurrentProfileWnd();
  CommandLine("", false);
  // Comparing the pointers tells the same window from a new one of the same kind.
  EXPECT_EQ(GetCurrentProfileWnd().Get(), first.Get());
  EXPECT_TRUE(m_Boxes.shown.empty());
}

TEST_F(CommandLines, WithoutAProfileTheLineIsDroppedAsAnInternalError) {
  m_Runner->SetProfileDoc(nullptr);
  ScopedErrorContext context;
  CommandLine("-s", true);
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_NE(context.ErrorTexts()[0].find("CAppMWnd::CommandLineMessage"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
