// The copy between real drives in scratch folders and onto a ZIP archive that
// keeps the whole location; a scripted destination for the progress events,
// the failures and the warnings the real storages never give; the chunk that
// rides on a copy; and a job stop in the middle of a large copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/operations/ConversionOperation.h"
#include "engine/operations/CopyOperation.h"
#include "engine/operations/FolderOperations.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "messages/MessageKeys.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageResults.h"
#include "tests/engine/ItemOperationTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// Every file below the folder, by path relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(std::filesystem::relative(entry.path(), folder).string());
  return files;
}

class CopyOperation : public testing::Test {
 protected:
  // A copy of `name` from the first side to the second, its done line on.
  CTTPtr<CSlnCopyItem> NewCopy(const std::string& name, size_t from = 0, size_t to = 1) {
    CTTPtr<CSlnCopyItem> copy = m_Job.New<CSlnCopyItem>();
    EXPECT_TRUE(copy->Initialize(m_Job.Described(name, to), m_Job.Described(name, from)));
    copy->m_bLogActionDone = 1;
    m_Job.job->m_nTotalBytes += copy->GetProgressSize();
    return copy;
  }
  std::string Text(const char* key, CSlnCopyItem* copy) {
    return GetLocText2(CID(key), copy->GetSyncItemDefinition(), copy->GetDestinationDefinition());
  }

  ScratchHome m_Home;
  ScopedErrorContext m_Errors;
  ItemJob m_Job;
};

TEST_F(CopyOperation, AFileIsCopiedBetweenDrivesAndItsSizeCounted) {
  m_Job.AddDriveSide("source");
  m_Job.AddDriveSide("target");
  WriteFile(m_Job.Path(0, "a.txt"), std::string(3000, 'a'));
  WriteFile(m_Job.Path(1, "a.txt"), "old");
  CTTPtr<CSlnCopyItem> copy = NewCopy("a.txt");
  EXPECT_EQ(copy->GetProgressSize(), 3000u);
  uint64_t size = 0;
  EXPECT_EQ(copy->GetDataSize(size), kDataTransferred);
  EXPECT_EQ(size, 3000u);

  ASSERT_TRUE(m_Job.Run(copy.Peek()));
  EXPECT_EQ(ReadFile(m_Job.Path(1, "a.txt")), std::string(3000, 'a'));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 3000u);
  EXPECT_EQ(copy->GetProgressSize(), 0u);
  EXPECT_EQ(m_Job.Lines(1000), std::vector<std::string>{Text("msg_copying_file", copy.Peek())});
  EXPECT_EQ(m_Job.Lines(2000), std::vector<std::string>{Text("log_copied", copy.Peek())});
  CSyncItemBaseCharacteristics* state =
      m_Job.Copy(m_Job.Item("a.txt"), 1)->m_SyncItemCharacteristicsPtr.Peek();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetFileSize(), 3000);
  EXPECT_EQ(copy->GetStatusText(), GetLocText(CID("str_modified")));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// Events of 100, 100, 150 and 1000 bytes of a 1000-byte file, each signal
// handled before the next: three steps of 100, 50 and 850 bytes, and the
// completion adds nothing more.
TEST_F(CopyOperation, ProgressComesOncePerWholePercent) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "a.bin"), std::string(1000, 'b'));
  target->progressTotal = 1000;
  target->progressDone = {100, 100, 150, 1000};
  std::atomic<uint64_t> seen{0};
  std::atomic<int> waiting{-1};
  // After an event that raised the percent, the copy waits until the job
  // received it.
  target->afterEvent = [&](size_t index) {
    if (index == 1) return;
    waiting = static_cast<int>(index);
    while (waiting.load() >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  CTTPtr<CSlnCopyItem> copy = NewCopy("a.bin");
  std::vector<uint64_t> steps;
  m_Job.host->ActivateChildSolution(DaValue(CID("copy")), CSPtr(copy.Peek()));
  copy->SetTargetState(CSlnBase::kOperationDone);
  ASSERT_TRUE(PumpUntil([&] {
    const uint64_t done = m_Job.job->m_nDoneBytes;
    if (waiting.load() >= 0 && done != seen.load()) {
      steps.push_back(done - seen.load());
      seen = done;
      waiting = -1;
    }
    return copy->CurrentState() == CSlnBase::kOperationDone;
  }));
  EXPECT_EQ(steps, (std::vector<uint64_t>{100, 50, 850}));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 1000u) << "the completion adds nothing more";
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(CopyOperation, ACompletionAddsWhatTheEventsHadNotReported) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "quiet.bin"), std::string(500, 'q'));
  WriteFile(m_Job.Path(0, "empty.bin"), "");
  WriteFile(m_Job.Path(0, "half.bin"), std::string(800, 'h'));

  // No events at all: the whole size at the end.
  ASSERT_TRUE(m_Job.Run(NewCopy("quiet.bin").Peek()));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 500u);
  // A file of size 0 reports 100 percent at once and plans nothing.
  CTTPtr<CSlnCopyItem> empty = NewCopy("empty.bin");
  EXPECT_EQ(empty->GetProgressSize(), 0u);
  target->progressTotal = 0;
  target->progressDone = {0};
  ASSERT_TRUE(m_Job.Run(empty.Peek()));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 500u);
  // The completion may come before the last signal is handled: the rest is
  // counted then, and the late signal adds nothing.
  target->progressTotal = 800;
  target->progressDone = {400, 800};
  ASSERT_TRUE(m_Job.Run(NewCopy("half.bin").Peek()));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, m_Job.job->m_nTotalBytes);
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 1300u);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(CopyOperation, ACopyOntoAZipArchiveIsRecordedWithoutSinkOrBytes) {
  m_Job.AddDriveSide("source");
  m_Job.AddArchiveSide("target");
  WriteFile(m_Job.Path(0, "a.txt"), "zipped");
  CTTPtr<CSlnCopyItem> copy = NewCopy("a.txt");
  ASSERT_TRUE(m_Job.Run(copy.Peek()));
  EXPECT_EQ(m_Job.Lines(1000),
            std::vector<std::string>{Text("msg_mark_copying_file", copy.Peek())});
  EXPECT_EQ(m_Job.Lines(2000), std::vector<std::string>{Text("log_mark_copied", copy.Peek())});
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 0u);
  EXPECT_EQ(copy->GetErrorDescription(), Text("msg_err_mark_copy", copy.Peek()));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(CopyOperation, ADestinationTextOf260CharactersIsTooLong) {
  m_Job.AddDriveSide("source");
  m_Job.AddDriveSide("target");
  WriteFile(m_Job.Path(0, "x"), "x");
  const size_t base = NewCopy("x")->GetDestinationDefinition().size() - 1;
  ASSERT_LT(base, 250u);
  for (const size_t length : {259u, 260u, 261u}) {
    const std::string name(length - base, 'n');
    WriteFile(m_Job.Path(0, name), "x");
    CTTPtr<CSlnCopyItem> copy = NewCopy(name);
    ASSERT_EQ(copy->GetDestinationDefinition().size(), length);
    EXPECT_EQ(copy->GetErrorDescription(),
              length < 260 ? Text("msg_err_copy", copy.Peek())
                           : GetLocText1(CID("msg_err_reason_path_too_long"), ""))
        << length;
  }
}

TEST_F(CopyOperation, TheServicesRefusalGetsItsOwnAnswerOnlyFromThatService) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "a.txt"), "a");
  const HRESULT refusal = static_cast<HRESULT>(0x8804A201);
  struct Case {
    int32_t type;
    HRESULT code;
    bool ownAnswer;
  };
  for (const Case& c :
       {Case{8, refusal, true}, Case{1, refusal, false}, Case{8, kAccessDenied, false}}) {
    SCOPED_TRACE(testing::Message() << c.type << " " << std::hex << static_cast<uint32_t>(c.code));
    target->explicitType = c.type;
    target->answers = {{"CopyItem", c.code}};
    CTTPtr<CSlnCopyItem> copy = NewCopy("a.txt");
    EXPECT_FALSE(m_Job.Run(copy.Peek()));
    CUserMessage* question = copy->QuestionMessage().Peek();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetButtons()->FindButtonByType(COMMAND_UPDATE_TOLBRANE).Peek() != nullptr,
              c.ownAnswer);
    EXPECT_TRUE(m_Job.Lines(2000).empty()) << "no done line after a failure";
    copy->SetTargetState(CSlnBase::kInactive);
  }
}

TEST_F(CopyOperation, ALostDestinationIsNotedAndTheRunGoesOn) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "a.txt"), "a");
  WriteFile(m_Job.Path(1, "a.txt"), "b");
  target->answers = {{"CopyItem", kSyncSourceItemLost}};
  CTTPtr<CSlnCopyItem> copy = NewCopy("a.txt");
  ASSERT_TRUE(m_Job.Run(copy.Peek()));
  EXPECT_EQ(copy->QuestionMessage().Peek(), nullptr);
  EXPECT_EQ(m_Job.Lines(2000),
            std::vector<std::string>{GetLocText1(CID("msg_item_lost"), "the storage refused")});
  EXPECT_TRUE(m_Job.Copy(m_Job.Item("a.txt"), 1)->m_SyncItemCharacteristicsPtr->IsLost());
}

TEST_F(CopyOperation, AWarningEndsTheCopyWithTheStoragesText) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "a.txt"), "a");
  target->answers = {{"CopyItem", kSyncTokensRefreshed}};
  CTTPtr<CSlnCopyItem> copy = NewCopy("a.txt");
  ASSERT_TRUE(m_Job.Run(copy.Peek()));
  EXPECT_EQ(m_Job.Lines(2000),
            (std::vector<std::string>{Text("log_copied", copy.Peek()), "the storage warns"}));
  EXPECT_EQ(ReadFile(m_Job.Path(1, "a.txt")), "a");
}

// A file whose folder the plan emptied takes its place: the copy's own task
// removes the folder first, on the job's worker like every call on the
// storage, and a retry of a copy that failed after it only copies.
TEST_F(CopyOperation, AFileTakesThePlaceOfTheEmptiedFolderItsTaskRemoves) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "d"), "a file now");
  std::filesystem::create_directory(m_Job.Path(1, "d"));
  target->answers = {{"CopyItem", kAccessDenied}};
  CTTPtr<CSlnCopyItem> copy = NewCopy("d");
  EXPECT_FALSE(m_Job.Run(copy.Peek()));
  EXPECT_TRUE(WentToErrorRules(copy.Peek()));
  EXPECT_FALSE(std::filesystem::exists(m_Job.Path(1, "d"))) << "the folder went first";

  target->answers.clear();
  copy->OnUserAnswer(kAnswerRetry);
  ASSERT_TRUE(PumpUntil([&] {
    return copy->CurrentState() == CSlnBase::kOperationDone || WentToErrorRules(copy.Peek());
  }));
  EXPECT_FALSE(WentToErrorRules(copy.Peek()));
  EXPECT_EQ(ReadFile(m_Job.Path(1, "d")), "a file now");
  CSyncItemBaseCharacteristics* state =
      m_Job.Copy(m_Job.Item("d"), 1)->m_SyncItemCharacteristicsPtr.Peek();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetCanHaveChildrenState(), 0);
}

// A folder in the way that cannot go (it is not empty after all) stays as it
// is, and the copy fails under the job's rules with the storage's reason.
TEST_F(CopyOperation, AFolderInTheWayThatCannotGoStaysAndTheCopyFails) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "d"), "a file now");
  std::filesystem::create_directory(m_Job.Path(1, "d"));
  WriteFile(m_Job.Path(1, "d/kept.txt"), "kept");
  target->answers = {{"DeleteCollection", static_cast<HRESULT>(0x80070091)}};
  CTTPtr<CSlnCopyItem> copy = NewCopy("d");
  EXPECT_FALSE(m_Job.Run(copy.Peek()));
  EXPECT_TRUE(WentToErrorRules(copy.Peek()));
  EXPECT_EQ(ReadFile(m_Job.Path(1, "d/kept.txt")), "kept");
  EXPECT_EQ(ReadFile(m_Job.Path(0, "d")), "a file now");
  EXPECT_TRUE(m_Job.Lines(2000).empty()) << "no done line after a failure";
  copy->SetTargetState(CSlnBase::kInactive);
}

// What the planner adds to the job's total is what the operations give it
// once all of them finished, whatever their kind.
TEST_F(CopyOperation, MixedOperationsOnTheLocalBackendEndAtThePlannedTotal) {
  m_Job.AddDriveSide("source");
  m_Job.AddDriveSide("target");
  const size_t layered = m_Job.AddPerItemSide("archived");
  std::filesystem::create_directory(m_Job.Path(0, "docs"));
  WriteFile(m_Job.Path(0, "big.bin"), std::string(3u << 20, 'b'));
  WriteFile(m_Job.Path(0, "small.txt"), "small");
  WriteFile(m_Job.Path(1, "gone.txt"), "gone");
  WriteFile(m_Job.Path(layered, "plain.txt"), std::string(700, 'p'));

  std::vector<CTTPtr<CSlnSystemOperation>> planned;
  CTTPtr<CSlnCreateCollection> create = m_Job.New<CSlnCreateCollection>();
  ASSERT_TRUE(create->Initialize(m_Job.Described("docs", 1), m_Job.Described("docs", 0)));
  planned.emplace_back(create.Peek());
  for (const char* name : {"big.bin", "small.txt"}) planned.emplace_back(NewCopy(name).Peek());
  CTTPtr<CSlnDeleteItem> remove = m_Job.New<CSlnDeleteItem>();
  ASSERT_TRUE(remove->Initialize(m_Job.Described("gone.txt", 1)));
  planned.emplace_back(remove.Peek());
  CTTPtr<CSlnResolveConflictItem> convert = m_Job.New<CSlnResolveConflictItem>();
  ASSERT_TRUE(convert->Initialize(m_Job.Described("plain.txt", layered)));
  planned.emplace_back(convert.Peek());

  uint64_t total = 0;
  for (const auto& operation : planned) total += operation.Peek()->GetProgressSize();
  m_Job.job->m_nTotalBytes = total;
  EXPECT_EQ(total, 2 * 204800 + (3u << 20) + 5 + 7000);
  for (const auto& operation : planned) m_Job.Start(operation.Peek());
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(planned.begin(), planned.end(), [](const auto& operation) {
      return operation.Peek()->CurrentState() == CSlnBase::kOperationDone;
    });
  }));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, total);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// A due chunk goes with the next copy into the tree, and is recorded even
// when that copy fails; only the records it sent leave the local chunk file.
TEST_F(CopyOperation, ADueChunkRidesOnACopyAndIsRecordedEvenWhenTheCopyFails) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  WriteFile(m_Job.Path(0, "a.txt"), "a");
  WriteFile(m_Job.Path(0, "b.txt"), "b");
  CSlnConcreteTree* tree = m_Job.sides[1].tree.Peek();
  const std::string cache = tree->GetMetadataChunkCacheFolder();
  ASSERT_FALSE(cache.empty());
  const std::string local = cache + kLocalChunkFileName;
  tree->m_spIncrementalChunkHolder =
      ComPtr<CIncrementalChunkHolder>(CIncrementalChunkHolder::Create(local));
  CTTPtr<CFileSystemSimilarCharacteristics> state(
      CreateObjectByClassKey(CFileSystemSimilarCharacteristics::ClassKey()));
  state->m_nFileSize = 2 * 1024 * 1024;
  tree->AddCharacteristicsToCacheMetadataChunk({CID("earlier.txt")}, state.Peek());
  ASSERT_TRUE(tree->m_spIncrementalChunkHolder->IsUploadRequested());

  target->answers = {{"CopyItem", kAccessDenied}};
  CTTPtr<CSlnCopyItem> failed = NewCopy("a.txt");
  EXPECT_FALSE(m_Job.Run(failed.Peek()));
  ASSERT_EQ(tree->m_lMetadataChunkNames.size(), 1u);
  const std::string name = tree->m_lMetadataChunkNames.front();
  EXPECT_TRUE(std::filesystem::exists(m_Job.Path(1, "_QUELVAR/" + name)));
  EXPECT_FALSE(tree->m_spIncrementalChunkHolder->IsUploadRequested());
  EXPECT_EQ(tree->m_nCacheChunkDataSize, 0u);
  EXPECT_FALSE(std::filesystem::exists(local)) << "what it sent left the local file";
  failed->SetTargetState(CSlnBase::kInactive);

  // The next copy succeeds: nothing is due, and its item is recorded locally.
  target->answers.clear();
  ASSERT_TRUE(m_Job.Run(NewCopy("b.txt").Peek()));
  EXPECT_EQ(tree->m_lMetadataChunkNames.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(local));
}

// A stop while a large file is copied: the copy ends early, the destination
// keeps its old content and no part of the new one is left anywhere.
TEST_F(CopyOperation, AJobStopInALargeCopyEndsItEarlyWithNothingHalfWritten) {
  ComPtr<CScriptedStorage> target;
  m_Job.AddDriveSide("source");
  m_Job.AddScriptedSide("target", target);
  constexpr size_t kSize = 64u << 20;
  WriteFile(m_Job.Path(0, "big.bin"), std::string(kSize, 'z'));
  WriteFile(m_Job.Path(1, "big.bin"), "old");
  target->passOnInnerProgress = true;
  std::atomic<bool> stopped{false};
  std::atomic<int> events{0};
  target->afterEvent = [&](size_t) {
    ++events;
    while (!stopped.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const std::vector<std::string> before = FilesBelow(m_Job.sides[1].root);

  CTTPtr<CSlnCopyItem> copy = NewCopy("big.bin");
  m_Job.host->ActivateChildSolution(DaValue(CID("copy")), CSPtr(copy.Peek()));
  copy->SetTargetState(CSlnBase::kOperationDone);
  ASSERT_TRUE(PumpUntil([&] { return events.load() > 0; }));
  // What the job's stop does: it cancels the running task and lets it end.
  m_Job.job->m_bStopping = 1;
  CBackgroundOperation* background = CBackgroundOperation::Find();
  CThreadCriterion* criterion = m_Job.job->m_ThreadCriterionPtr.Peek();
  background->FindContextByCriterion(*criterion)->RemoveCriterion(criterion, 0);
  stopped = true;
  ASSERT_TRUE(PumpUntil([&] { return copy->CurrentState() == CSlnBase::kOperationDone; }));
  EXPECT_LT(m_Job.job->m_nDoneBytes, kSize);
  EXPECT_EQ(events.load(), 2) << "the copy stopped at the event after the stop";
  EXPECT_EQ(ReadFile(m_Job.Path(1, "big.bin")), "old");
  EXPECT_EQ(FilesBelow(m_Job.sides[1].root), before);
  m_Job.job->m_bStopping = 0;
}

}  // namespace
}  // namespace qv::test
