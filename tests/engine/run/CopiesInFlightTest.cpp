// A job's copies handed to its worker several at a time: a stop that comes
// while some are done, one waits at the worker's gate and others wait behind
// it leaves only whole files under final names, and the next run converges.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/JobKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "platform/FileCopy.h"
#include "platform/PauseGate.h"
#include "tests/support/FolderRun.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using namespace qv::test;

// The worker closes the pool's gate itself as it starts writing one copy in
// the middle of the first handed batch: the copies before it are settled and
// reported, the next body waits at the gate and the rest of the batch behind
// it, however slow the main thread is to look.
constexpr int kGateClosesAtCopy = 100;
std::atomic<int> g_copiesStarted{0};
std::atomic<qv::PauseGate*> g_gate{nullptr};

int CloseTheGateAtOneCopy(uint64_t offset, uint64_t length) {
  if (offset == 0 && length > 0 && g_copiesStarted.fetch_add(1) + 1 == kGateClosesAtCopy)
    g_gate.load()->Pause();
  return 0;
}

struct GateAtOneCopy {
  explicit GateAtOneCopy(qv::PauseGate& gate) {
    g_copiesStarted = 0;
    g_gate = &gate;
    qv::SetFileCopyWriteHookForTests(CloseTheGateAtOneCopy);
  }
  ~GateAtOneCopy() {
    qv::SetFileCopyWriteHookForTests(nullptr);
    g_gate = nullptr;
  }
  GateAtOneCopy(const GateAtOneCopy&) = delete;
  GateAtOneCopy& operator=(const GateAtOneCopy&) = delete;
};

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
  // More copies than the worker is handed at once, so that some are still
  // queued when the stop comes.
  constexpr int kPerFolder = static_cast<int>(CAssociationThreadCriterion::kRunAhead);
  for (int folder = 0; folder < 2; ++folder)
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

  const GateAtOneCopy gateAtOneCopy(*pool.Gate());
  run.Command(COMMAND_SYNCHRONIZE);
  const bool held = PumpUntil(
      [&] {
        const CContextDefinition* context = lane();
        return pool.IsPaused() && context && context->HandedCount() >= 3 &&
               CopiedLines(job) >= 2;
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
