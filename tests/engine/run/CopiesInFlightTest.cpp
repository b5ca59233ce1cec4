// A job's copies handed to its worker several at a time: a stop that comes
// while some are done, one waits at the worker's gate and others wait behind
// it leaves only whole files under final names, and the next run converges.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/JobKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "tests/support/FolderRun.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using namespace qv::test;

size_t CopiedLines(CSlnDoAssocSync& job) {
  const std::vector<std::string> texts = TextsOf(job);
  return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
    return text.rfind("Copied ", 0) == 0;
  }));
}

TEST(CopiesInFlight, AStopWhileSeveralCopiesAreHandedLeavesWholeFilesAndTheNextRunConverges) {
  EnglishTexts english;
  ScopedErrorContext errors;
  FolderRun run;
  run.IgnoreWarnings();
  FolderContents files;
  // More copies than the worker is handed at once, so that some are done
  // while others are still with it; six batches, so that a loaded machine's
  // main thread still sees that before the worker has copied them all.
  constexpr int kPerFolder = static_cast<int>(CAssociationThreadCriterion::kRunAhead);
  for (int folder = 0; folder < 6; ++folder)
    for (int file = 0; file < kPerFolder; ++file)
      files["f" + std::to_string(folder) + "/" + std::to_string(file)] =
          std::string(20000 + 997 * static_cast<size_t>(file % 64), static_cast<char>('a' + folder));
  Put(run.L(), files);
  CSlnDoAssocSync& job = *run.job.Peek();
  CBackgroundOperation& background = *CBackgroundOperation::Find();
  CThreadPool& pool = background.Pool();
  const auto lane = [&]() -> CContextDefinition* {
    const CAssociationThreadCriterion* criterion = job.m_ThreadCriterionPtr.Peek();
    return criterion ? background.FindContextByCriterion(*criterion) : nullptr;
  };

  run.Command(COMMAND_SYNCHRONIZE);
  // Held once copies are done and several more are with the worker: the one
  // it takes next waits at the gate, the others behind it.
  const bool held = PumpUntil(
      [&] {
        const CContextDefinition* context = lane();
        if (!context || context->HandedCount() < 3 || CopiedLines(job) < 2) return false;
        pool.Pause();
        return true;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(held) << testing::PrintToString(TextsOf(job));
  run.Command(COMMAND_STOP);
  pool.Resume();
  ASSERT_TRUE(run.WaitUntilIdle());

  const FolderContents original = ContentsOf(run.L());
  const FolderContents copied = ContentsOf(run.R());
  EXPECT_LT(copied.size(), original.size()) << "the stop came before the end";
  for (const auto& [path, bytes] : copied) {
    const auto source = original.find(path);
    ASSERT_NE(source, original.end()) << path << " is no user file";
    EXPECT_EQ(bytes.size(), source->second.size()) << path;
    EXPECT_TRUE(bytes == source->second) << path;
  }

  EXPECT_EQ(run.Synchronise(), RunEnd::kFinished) << testing::PrintToString(TextsOf(job));
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
  for (const std::string& text : errors.ErrorTexts()) ADD_FAILURE() << text;
}

}  // namespace
