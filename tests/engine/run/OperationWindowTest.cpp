// A job's operations start through its window: a run of more copies than the
// window has places never has more under way than that, the others wait in
// line and every one is made and reported; a stop while copies wait in line
// starts none of them, and the next run copies what is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/JobKeys.h"
#include "engine/solution/OperationWindow.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/RunTestSupport.h"

namespace {

using namespace qv::test;

// Three windows of small files in six folders.
FolderContents ThreeWindowsOfFiles(const qv::OperationWindow& window) {
  FolderContents files;
  for (size_t file = 0; file < 3 * window.Places(); ++file)
    files["f" + std::to_string(file % 6) + "/" + std::to_string(file)] =
        std::string(100 + file % 97, static_cast<char>('a' + file % 26));
  return files;
}

// The tasks of the job's lane, queued and with its worker.
size_t TasksInLane(CSlnDoAssocSync& job) {
  CBackgroundOperation* background = CBackgroundOperation::Find();
  const CAssociationThreadCriterion* criterion = job.m_ThreadCriterionPtr.Peek();
  const CContextDefinition* lane =
      background && criterion ? background->FindContextByCriterion(*criterion) : nullptr;
  return lane ? lane->QueuedCount() + lane->HandedCount() : 0;
}

class OperationWindowTest : public ::testing::Test {
 protected:
  OperationWindowTest() : job(*run.job.Peek()), window(job.StartWindow()) {
    run.IgnoreWarnings();
    Put(run.L(), files);
  }
  ~OperationWindowTest() override {
    for (const std::string& text : errors.ErrorTexts()) ADD_FAILURE() << text;
  }

  size_t CopiedLineCount() const {
    const std::vector<std::string> lines = run.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Copied ", 0) == 0;
    }));
  }

  EnglishTexts english;
  ScopedErrorContext errors;
  FolderRun run;
  CStepRecordingJob& job;
  const qv::OperationWindow& window;
  const FolderContents files = ThreeWindowsOfFiles(window);
};

TEST_F(OperationWindowTest, ARunOfMoreCopiesThanPlacesKeepsAtMostTheWindowUnderWayAndCopiesEveryFile) {
  size_t mostUnderWay = 0, mostInLine = 0, mostInLane = 0;
  job.m_OnStep = [&](CSlnDoItemSync&) {
    mostUnderWay = std::max(mostUnderWay, window.UnderWay());
    mostInLine = std::max(mostInLine, window.InLine());
    mostInLane = std::max(mostInLane, TasksInLane(job));
  };

  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
  job.m_OnStep = nullptr;

  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
  EXPECT_EQ(CopiedLineCount(), files.size()) << "each copy reports its line";
  EXPECT_TRUE(run.AnyLineHas(", " + std::to_string(files.size()) + " copied;")) << "the summary";
  EXPECT_LE(mostUnderWay, window.Places());
  EXPECT_LE(mostInLane, window.Places()) << "the lane holds no more tasks than the window lets through";
  EXPECT_GT(mostInLine, 0u) << "copies waited in line for a place";
  EXPECT_EQ(window.UnderWay(), 0u);
  EXPECT_EQ(window.InLine(), 0u);
}

TEST_F(OperationWindowTest, AStopWhileCopiesWaitInLineStartsNoneOfThemAndTheNextRunCopiesTheRest) {
  CThreadPool& pool = CBackgroundOperation::Find()->Pool();

  run.Command(COMMAND_SYNCHRONIZE);
  // Held while copies wait in line: the worker takes nothing more.
  const bool held = PumpUntil(
      [&] {
        if (window.InLine() == 0) return false;
        pool.Pause();
        return true;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(held) << run.AllLines();
  const size_t copiedBeforeTheStop = ContentsOf(run.R()).size();
  run.Command(COMMAND_STOP);
  pool.Resume();
  ASSERT_TRUE(run.WaitUntilIdle());

  EXPECT_EQ(window.UnderWay(), 0u);
  EXPECT_EQ(window.InLine(), 0u);
  const FolderContents original = ContentsOf(run.L());
  const FolderContents copied = ContentsOf(run.R());
  EXPECT_LT(copied.size(), original.size()) << "the stop came before the end";
  EXPECT_LE(copied.size(), copiedBeforeTheStop + window.Places()) << "only copies under way may end";
  for (const auto& [path, bytes] : copied) {
    const auto source = original.find(path);
    ASSERT_NE(source, original.end()) << path << " is no user file";
    EXPECT_TRUE(bytes == source->second) << path;
  }

  EXPECT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
  EXPECT_EQ(window.UnderWay(), 0u);
  EXPECT_EQ(window.InLine(), 0u);
}

}  // namespace
