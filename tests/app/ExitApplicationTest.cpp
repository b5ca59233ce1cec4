// The orderly end: the question while a job runs, the jobs the end waits
// for, the 15-second fallback, and the end of the session with its dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LogoutDialog.h"
#include "app/MainWindowMessages.h"
#include "tests/app/StartupWorld.h"

namespace qv::test {
namespace {

using Texts = std::vector<std::string>;

// The logout dialog's window as the test answers it: `answer` runs when
// the dialog opens and gives its code, or 0 to wait for End.
struct DialogScript {
  // Static, because the dialog is created by the factory deep inside the code under test and no
  // test gets hold of it. The fixture resets the two counters but not this function, so a test
  // that expects the dialog sets its own; one left over may refer to a job that is gone.
  static inline std::function<int(ILogoutDialogView& view)> answer;
  static inline int opened = 0;
  static inline int ended = 0;
};

class ScriptedLogoutDialog final : public ILogoutDialogView {
 public:
  // A code from the script is returned at once, like a pressed button, and End is not involved.
  // With 0 the dialog stays open and repeats the step until that leads to End. If the step does
  // not get there, the loop does not finish.
  int Run(const Texts&, std::function<void()> step) override {
    ++DialogScript::opened;
    if (const int code = DialogScript::answer(*this)) return code;
    while (!m_nCode) step();
    return m_nCode;
  }
  // The code must not be 0, which is the sign for a dialog that is still open.
  void End(int code) override {
    ++DialogScript::ended;
    m_nCode = code;
  }
  using Texts = ILogoutDialogView::Texts;

 private:
  int m_nCode = 0;
};

class ExitTest : public StartupWorld {
 protected:
  ExitTest() {
    DialogScript::opened = DialogScript::ended = 0;
    // The factory is global, so the earlier one is kept and put back in the destructor; tests that
    // follow would otherwise get this dialog.
    m_pPreviousFactory = qv::SetLogoutDialogViewFactory(
        [] { return std::unique_ptr<ILogoutDialogView>(new ScriptedLogoutDialog()); });
  }
  ~ExitTest() override { qv::SetLogoutDialogViewFactory(m_pPreviousFactory); }

  // An empty result lets the session end, while 0 holds it back.
  std::optional<int64_t> QueryEndSession() {
    return m_Window->WindowProc(qv::kQueryEndSessionMessage, 0, 0);
  }

  qv::LogoutDialogViewFactory m_pPreviousFactory = nullptr;
};

TEST_F(ExitTest, ExitDuringASynchronisationAsksAndNoKeepsRunning) {
  CTestJob* job = AddJob("A", 5);
  // The profile's general status is set separately from the job's own, and the question before the
  // end depends on it.
  SetProfileStatus(5);
  m_Boxes.answers = {qv::BoxAnswer::No};
  EXPECT_FALSE(m_Window->ConfirmExitDuringSync(true));
  ASSERT_EQ(m_Boxes.shown.size(), 1u);
  EXPECT_EQ(m_Boxes.shown[0].text,
            "A job is still running. Do you want to end the program anyway?");
  EXPECT_EQ(m_Boxes.shown[0].buttons, qv::BoxButtons::YesNo);
  EXPECT_EQ(m_Window->m_bExitRequested, 0);

  m_Boxes.answers = {qv::BoxAnswer::Yes};
  ASSERT_TRUE(m_Window->ConfirmExitDuringSync(true));
  m_Window->TryToExitApplication();
  EXPECT_EQ(JobCommands(), Texts{"A:stop"});
  // Agreeing to the end only asks the job to stop. The application quits when the job reports that
  // its run is over, which EndRun does below.
  EXPECT_EQ(TakeQuit(), std::nullopt);
  job->EndRun();
  EXPECT_EQ(TakeQuit(), 0);
}

TEST_F(ExitTest, ARunWaitingForAnAnswerStillAsksBeforeTheEnd) {
  AddJob("Asking", 7);
  // The question ranks above the analysis in the general status.
  SetProfileStatus(7);
  m_Runner->SetStatusAttribute(4, 1);
  m_Boxes.answers = {qv::BoxAnswer::No};
  EXPECT_FALSE(m_Window->ConfirmExitDuringSync(true));
  EXPECT_EQ(m_Boxes.shown.size(), 1u);
}

TEST_F(ExitTest, WithoutARunningJobTheEndIsImmediate) {
  AddJob("Idle");
  EXPECT_TRUE(m_Window->ConfirmExitDuringSync(true));
  EXPECT_TRUE(m_Boxes.shown.empty());
  m_Window->TryToExitApplication();
  EXPECT_EQ(TakeQuit(), 0);
  EXPECT_TRUE(JobCommands().empty());
}

TEST_F(ExitTest, JobsThatNeverReportTheirStopEndTheApplicationAfter15Seconds) {
  AddJob("Stuck", 4);
  AddJob("Left alone", 8);
  m_Window->TryToExitApplication();
  // Only the job with status 4 is told to stop; the one with status 8 is no run that the end has
  // to wait for.
  EXPECT_EQ(JobCommands(), Texts{"Stuck:stop"});
  // One unit short of the limit nothing may happen, and the single unit added later completes it.
  // The second request in between must not restart the clock, or that last step would come too
  // early.
  Advance(CAppMWnd::kExitFallbackDelay - 1);
  EXPECT_EQ(TakeQuit(), std::nullopt);
  m_Window->TryToExitApplication();  // an end under way is not started again
  EXPECT_EQ(JobCommands().size(), 1u);
  Advance(1);
  EXPECT_EQ(TakeQuit(), 0);
}

TEST_F(ExitTest, AtLogOutABeforeLogOutJobRunsAndItsEndClosesTheDialog) {
  CTestJob* job = AddJob("Last run", 0, false, true);
  AddJob("Not before log-out", 0);
  DialogScript::answer = [job](ILogoutDialogView&) {
    // By the time the dialog opens the job has been started, and only the one marked for log-out.
    // Ending the run here and returning 0 leaves the closing to the dialog's own steps, which is
    // why End is counted once.
    EXPECT_EQ(JobCommands(), Texts{"Last run:auto"});
    job->EndRun();
    return 0;
  };
  EXPECT_EQ(QueryEndSession(), std::nullopt);  // the session ends
  EXPECT_EQ(DialogScript::opened, 1);
  EXPECT_EQ(DialogScript::ended, 1);
  EXPECT_EQ(TakeQuit(), 0);
}

TEST_F(ExitTest, AtLogOutTheDialogsButtons) {
  struct Case {
    int button;
    std::optional<int64_t> result;
    Texts commands;
    int32_t exitRequested;
  } cases[] = {
      {CLogoutDialog::kStopJobs, std::nullopt, {"Last run:auto", "Last run:stop"}, 1},
      {CLogoutDialog::kStayLoggedIn, 0, {"Last run:auto"}, 0},
  };
  for (const Case& c : cases) {
    // Both cases share one window and one profile, so what the first round left behind, from
    // commands to the exit request, is cleared before the second. The job is removed at the end of
    // the round for the same reason.
    ResetCollection();
    JobCommands().clear();
    m_Window->m_bExitRequested = 0;
    CTestJob* job = AddJob("Last run", 0, false, true);
    DialogScript::answer = [&c](ILogoutDialogView&) { return c.button; };
    EXPECT_EQ(QueryEndSession(), c.result) << c.button;
    EXPECT_EQ(JobCommands(), c.commands) << c.button;
    EXPECT_EQ(m_Window->m_bExitRequested, c.exitRequested) << c.button;
    // Cancel drops the finish: the job's end no longer ends the application.
    job->EndRun();
    EXPECT_EQ(TakeQuit(),
              c.button == CLogoutDialog::kStopJobs ? std::optional<int>(0) : std::nullopt)
        << c.button;
    m_Profile->RemoveAll();
  }
}

TEST_F(ExitTest, AtLogOutDuringASynchronisationNoDialogIsShownAndTheSessionEnds) {
  // The job is marked for log-out as well, but it is already running. It is neither started again
  // nor stopped, and no question holds up the session.
  AddJob("A", 5, false, true);
  SetProfileStatus(5);
  EXPECT_EQ(QueryEndSession(), std::nullopt);
  EXPECT_EQ(DialogScript::opened, 0);
  EXPECT_TRUE(JobCommands().empty());
}

TEST_F(ExitTest, AtLogOutWithNothingToWaitForTheSessionEndsWithoutADialog) {
  AddJob("Idle");
  EXPECT_EQ(QueryEndSession(), std::nullopt);
  EXPECT_EQ(DialogScript::opened, 0);
  // The end itself comes with the session's end message.
  EXPECT_EQ(TakeQuit(), std::nullopt);
}

}  // namespace
}  // namespace qv::test
