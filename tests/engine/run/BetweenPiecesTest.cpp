// A run whose long passes let page calls in between their pieces: calls
// that only read see the run whole at each piece's end and change nothing
// of it, and a stop asked there, which waits for the loop, ends the run as
// a stop at any other time does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controller/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/RunTestSupport.h"

namespace {

using namespace qv::test;

constexpr int kFolders = 6;
constexpr int kFilesPerFolder = 40;

void MakeFiles(FolderRun& run) {
  FolderContents contents;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string name = "f" + std::to_string(folder);
    contents[name] = kFolderEntry;
    for (int file = 0; file < kFilesPerFolder; ++file)
      contents[name + "/" + std::to_string(file) + ".txt"] = name + " " + std::to_string(file);
  }
  Put(run.L(), contents, kBaseTime);
  // Every file is new on the right: the run asks once whether to go on.
  run.SetWarningRule(2, 1);
}

// The run's message texts with each folder's path in place of its own.
std::vector<std::string> SortedLines(const FolderRun& run) {
  std::vector<std::string> lines = run.Lines();
  for (std::string& line : lines) {
    for (const auto& [folder, word] : {std::pair{run.L(), std::string("<left>")}, {run.R(), std::string("<right>")}}) {
      for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at + word.size()))
        line.replace(at, folder.size(), word);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Synchronises past the question it asks, if it asks; whether it ended. A
// question of a run stopped before stays listed.
bool SynchroniseAnswering(FolderRun& run) {
  const size_t before = run.Questions().size();
  run.Command(COMMAND_SYNCHRONIZE);
  RunEnd end = run.Continue(before + 1);
  if (end == RunEnd::kAsked) {
    const std::vector<CUserMessage*> questions = run.Questions();
    if (!run.Answer(*questions.back(), COMMAND_IGNORE)) return false;
    end = run.Continue(questions.size() + 1);
  }
  return end == RunEnd::kFinished;
}

class BetweenPieces : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& text : m_Errors.ErrorTexts()) ADD_FAILURE() << text;
  }

  EnglishTexts m_English;
  ScopedErrorContext m_Errors;
};

TEST_F(BetweenPieces, ARunThatLetsAReaderInAtEveryPieceEndsAsTheSameRunWithout) {
  std::vector<std::string> plainLines;
  {
    FolderRun plain;
    MakeFiles(plain);
    ASSERT_TRUE(SynchroniseAnswering(plain)) << plain.AllLines();
    ASSERT_EQ(Differences(plain.L(), plain.R()), std::vector<std::string>{});
    plainLines = SortedLines(plain);
  }

  FolderRun read;
  MakeFiles(read);
  size_t pieces = 0;
  size_t mostLines = 0;
  {
    // A page's reading calls: the job's messages and counters.
    const ScopedPieceServer reader([&] {
      ++pieces;
      mostLines = std::max(mostLines, TextsOf(*read.job.Peek()).size());
      const qv::job::Counters& counters = read.job->ItemConditionCounters();
      EXPECT_GE(counters[qv::job::kExists], counters[qv::job::kBusy]);
    });
    ASSERT_TRUE(SynchroniseAnswering(read)) << read.AllLines();
  }
  EXPECT_GT(pieces, static_cast<size_t>(kFolders * kFilesPerFolder)) << "every item's piece let the reader in";
  EXPECT_GT(mostLines, static_cast<size_t>(kFolders * kFilesPerFolder));
  EXPECT_EQ(Differences(read.L(), read.R()), std::vector<std::string>{});
  EXPECT_EQ(SortedLines(read), plainLines);
}

TEST_F(BetweenPieces, AFolderOfManyFilesLetsAReaderInWhileItsListingIsTakenIn) {
  constexpr int kFiles = 100;
  FolderRun run;
  FolderContents contents;
  for (int file = 0; file < kFiles; ++file) contents[std::to_string(file) + ".txt"] = std::to_string(file);
  Put(run.L(), contents, kBaseTime);
  run.IgnoreWarnings();
  const qv::job::Counters& counters = run.job->ItemConditionCounters();
  // While the root is the only item, its listing is being taken in.
  size_t whileListed = 0;
  {
    const ScopedPieceServer reader([&] {
      if (counters[qv::job::kExists] == 1 && counters[qv::job::kToBeAnalysed] == 1) ++whileListed;
    });
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
  }
  EXPECT_GE(whileListed, static_cast<size_t>(kFiles)) << "a piece for each listed file";
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

// A stop asked between two pieces, once `asked` holds there, is served
// when the loop turns, as the page session serves a call kept for it.
void StopWhen(FolderRun& run, const std::function<bool()>& asked, bool& stopped) {
  if (stopped || !asked()) return;
  stopped = true;
  CMessageLoop::Instance().Queue().PostCall([&run] { run.Command(COMMAND_STOP); });
}

TEST_F(BetweenPieces, AStopAskedBetweenPiecesOfTheAnalysisStopsTheRunCleanlyAndCopiesNothing) {
  FolderRun run;
  MakeFiles(run);
  const FolderContents before = ContentsOf(run.L());
  bool stopped = false;
  const qv::job::Counters& counters = run.job->ItemConditionCounters();
  {
    const ScopedPieceServer stopper([&] {
      StopWhen(run, [&] { return counters[qv::job::kExists] > kFilesPerFolder && counters[qv::job::kToBeAnalysed] > 0; },
               stopped);
    });
    run.Command(COMMAND_SYNCHRONIZE);
    ASSERT_TRUE(run.WaitUntilIdle()) << run.AllLines();
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(counters, qv::job::Counters{});
  EXPECT_TRUE(run.job->m_CurSessionID.IsNull());
  EXPECT_EQ(run.RootItem(), nullptr);
  EXPECT_FALSE(run.AnyLineHas("Copied "));
  EXPECT_EQ(ContentsOf(run.L()), before);
  EXPECT_EQ(ContentsOf(run.R()), FolderContents{});

  // The next run finds everything as if the stopped one had never been.
  ASSERT_TRUE(SynchroniseAnswering(run)) << run.AllLines();
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

TEST_F(BetweenPieces, AStopAskedBetweenPiecesOfTheCopiesStartLeavesOnlyWholeFilesAndTheNextRunConverges) {
  FolderRun run;
  MakeFiles(run);
  const FolderContents before = ContentsOf(run.L());
  ASSERT_EQ(run.Synchronise(), RunEnd::kAsked) << run.AllLines();
  const std::vector<CUserMessage*> questions = run.Questions();
  ASSERT_EQ(questions.size(), 1u);
  bool stopped = false;
  const qv::job::Counters& counters = run.job->ItemConditionCounters();
  {
    const ScopedPieceServer stopper([&] {
      StopWhen(run, [&] { return counters[qv::job::kToBeSynchronised] > 0 && counters[qv::job::kSynchronised] > 0; },
               stopped);
    });
    ASSERT_TRUE(run.Answer(*questions.front(), COMMAND_IGNORE));
    ASSERT_TRUE(run.WaitUntilIdle()) << run.AllLines();
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(counters, qv::job::Counters{});
  EXPECT_TRUE(run.job->m_CurSessionID.IsNull());
  EXPECT_EQ(ContentsOf(run.L()), before);
  // Whatever was copied is whole, under its final name.
  for (const std::string& difference : Differences(run.L(), run.R()))
    EXPECT_NE(difference.find(": only in " + run.L()), std::string::npos) << difference;

  ASSERT_TRUE(SynchroniseAnswering(run)) << run.AllLines();
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

}  // namespace
