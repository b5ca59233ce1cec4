// The conversion of a plain file where its archive belongs, through the real
// per-item archive over a drive folder, and through a layer over it that sends
// percent events, refuses or only records changes as a test asks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/operations/ConversionOperation.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/localisation/LocText.h"
#include "storage/archive/PerItemCharacteristics.h"
#include "tests/engine/ItemOperationTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/NotImplementedStorage.h"

namespace qv::test {
namespace {

// The per-item archive as the test wants it: percent events before the
// conversion, a refused conversion, or only recording changes.
class CPercentLayer final
    : public CTestStorageWithEvents<CNotImplementedArchiveLayer<
          ComObject<ISyncStorage, ISyncStoragePolicy, IConnectionPointContainer>>> {
 public:
  // Takes over the reference to the real archive, which stays alive here after the side's own
  // pointer is replaced by the layer.
  explicit CPercentLayer(ComPtr<ISyncStorage> real) : m_spReal(std::move(real)) {}

  // Sent in order as the done part of a total of 100, so 50 means half.
  std::vector<uint64_t> percents;
  // Runs on the thread that does the conversion, right after each event, so a test can hold the
  // conversion there.
  std::function<void(size_t)> afterEvent;
  // Any failing code makes the conversion fail after the events were sent; S_OK lets it through.
  HRESULT refusal = S_OK;

  // The plain forwards from here on pass arguments and results unchanged, so paths, states and
  // descriptions seen through the layer are those of the real archive. Only
  // ProcessItemForSpecialState adds behaviour.
  HRESULT GetExplicitType(int32_t* type) override { return m_spReal->GetExplicitType(type); }
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override {
    return m_spReal->GetSpecialPath(kind, path);
  }
  HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) override {
    return m_spReal->GetPathID(path, id);
  }
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override {
    return m_spReal->GetHumanReadablePath(path, text);
  }
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override {
    return m_spReal->GetItemCharacteristics(path, item);
  }
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override {
    return m_spReal->CreateSynchronizationItem(path, item);
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    return m_spReal->CreatePathAttribute(name, parent, path);
  }
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    return m_spReal->FindFirstItem(folder, handle, item);
  }
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    return m_spReal->FindNextItem(handle, item);
  }
  HRESULT FindCloseItem(SyncFindHandle handle) override { return m_spReal->FindCloseItem(handle); }
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override {
    return m_spReal->OpenSession(root, information);
  }
  HRESULT CloseSession(int32_t commit) override { return m_spReal->CloseSession(commit); }
  HRESULT GetSpecialStorageState(ISyncItemCharacteristics* item, int32_t* state) override {
    return m_spReal->GetSpecialStorageState(item, state);
  }
  HRESULT SetSpecialStorageState(ISyncItemCharacteristics* item, int32_t state) override {
    return m_spReal->SetSpecialStorageState(item, state);
  }
  HRESULT GetStorageHumanReadableName(int32_t form, ISyncItemCharacteristics* item,
                                      ISyncAttribute** name) override {
    return m_spReal->GetStorageHumanReadableName(form, item, name);
  }
  // Sends the scripted events first, then refuses or hands the item to the real archive. On a
  // refusal the real archive is never asked, so the file stays plain.
  HRESULT ProcessItemForSpecialState(ISyncItemCharacteristics* item, ISyncVersionPolicy* policy,
                                     ISyncItemCharacteristics** result) override {
    for (size_t i = 0; i < percents.size(); ++i) {
      const uint64_t total = 100;
      // The total goes before the done part; swapping them would turn 50 of 100 into 100 of 50.
      FireSyncEventToSinks(m_Events, &total, &percents[i]);
      if (afterEvent) afterEvent(i);
    }
    if (Failed(refusal)) return ReportSyncError(refusal, "the layer refused", "fake::convert");
    return m_spReal->ProcessItemForSpecialState(item, policy, result);
  }
 private:
  ComPtr<ISyncStorage> m_spReal;
};

class ConversionOperation : public testing::Test {
 protected:
  // A side of the per-item archive holding the plain file "notes.txt" of
  // 1000 bytes, seen through the percent layer.
  CSlnConcreteItem* PlainFileBehindTheLayer() { return PlainFileBehindTheLayer(m_Job); }
  // The layer goes in before the item is described, so the item's characteristics already come
  // through it. m_spLayer refers to the layer made last, so a test that calls this repeatedly must
  // script each layer before making the next.
  CSlnConcreteItem* PlainFileBehindTheLayer(ItemJob& job) {
    const size_t side = job.AddPerItemSide("store");
    WriteFile(job.Path(side, "notes.txt"), std::string(1000, 'n'));
    m_spLayer = ComPtr<CPercentLayer>(
        NewComObject<CPercentLayer>(QueryAs<ISyncStorage>(job.sides[side].storage)));
    // The tree and the side each hold their own storage pointer, and both must be replaced, or
    // part of the work would bypass the layer.
    job.sides[side].tree->m_spPhysicalSystem = ComPtr<ISyncPhysicalSystem>(m_spLayer.Get());
    job.sides[side].storage = ComPtr<ISyncPhysicalSystem>(m_spLayer.Get());
    return job.Described("notes.txt", side);
  }
  CTTPtr<CSlnResolveConflictItem> NewConversion(CSlnConcreteItem* item) {
    return NewConversion(m_Job, item);
  }
  // Does the planner's share as well: it adds the conversion's size to the job's total, which the
  // done bytes are meant to reach.
  static CTTPtr<CSlnResolveConflictItem> NewConversion(ItemJob& job, CSlnConcreteItem* item) {
    CTTPtr<CSlnResolveConflictItem> conversion = job.New<CSlnResolveConflictItem>();
    EXPECT_TRUE(conversion->Initialize(item));
    // Turns on the done line, so an empty list of 2000 lines after a failure means something.
    conversion->m_bLogActionDone = 1;
    job.job->m_nTotalBytes += conversion->GetProgressSize();
    return conversion;
  }

  // Declared before the job, so it is built first and outlives the job's teardown.
  ScopedErrorContext m_Errors;
  ItemJob m_Job;
  ComPtr<CPercentLayer> m_spLayer;
};

TEST_F(ConversionOperation, APlainFileWhereItsArchiveBelongsIsConverted) {
  const size_t side = m_Job.AddPerItemSide("store");
  WriteFile(m_Job.Path(side, "notes.txt"), std::string(300, 'p'));
  CSlnConcreteItem* item = m_Job.Described("notes.txt", side);
  // Starts at a value the call is not expected to give, so an unset result would show.
  int32_t state = -1;
  ASSERT_TRUE(item->m_SyncItemCharacteristicsPtr->GetStorageSpecialState(state));
  EXPECT_EQ(state, special_state::kOnlyPlain);
  CTTPtr<CSlnResolveConflictItem> conversion = NewConversion(item);
  // 300 bytes times 10 gives 3000.
  EXPECT_EQ(conversion->GetProgressSize(), 3000u) << "ten times the item's size";

  ASSERT_TRUE(m_Job.Run(conversion.Peek()));
  EXPECT_TRUE(std::filesystem::exists(m_Job.Path(side, "notes.txt._sa.zip")));
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 3000u);
  const std::string text = conversion->GetSyncItemDefinition();
  EXPECT_EQ(m_Job.Lines(1000),
            std::vector<std::string>{GetLocText1(CID("msg_converting_file"), text)});
  EXPECT_EQ(m_Job.Lines(2000), std::vector<std::string>{GetLocText1(CID("log_converted"), text)});
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// The file has 1000 bytes, so the conversion weighs 10000 and 50 percent is worth 5000. With only
// that event, the completion adds the other 5000; with none, it adds all 10000.
TEST_F(ConversionOperation, PercentProgressWeighsTenTimesTheSize) {
  struct Case {
    std::vector<uint64_t> percents;
    std::vector<uint64_t> steps;  // each event handled before the next
  };
  const Case cases[] = {
      {{50, 100}, {5000, 5000}},
      {{}, {}},        // the completion adds all of it
      {{50}, {5000}},  // and the rest of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.percents));
    // A fresh job for each case starts the done bytes at 0 again.
    ItemJob job;
    CTTPtr<CSlnResolveConflictItem> conversion = NewConversion(job, PlainFileBehindTheLayer(job));
    m_spLayer->percents = c.percents;
    std::atomic<bool> waiting{false};
    // Holds the conversion's thread until the loop below has seen the bytes of this event. Without
    // the wait, two events or the completion could be counted together and the steps would vary
    // from run to run.
    m_spLayer->afterEvent = [&](size_t) {
      waiting = true;
      while (waiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<uint64_t> steps;
    uint64_t seen = 0;
    // Started by hand because the steps must be watched while the conversion runs.
    job.host->ActivateChildSolution(DaValue(CID("conversion")), CSPtr(conversion.Peek()));
    conversion->SetTargetState(CSlnBase::kOperationDone);
    ASSERT_TRUE(PumpUntil([&] {
      // The thread is released only when the done bytes changed, so each scripted percent must be
      // higher than the one before; 50 followed by 50 would never be released.
      if (waiting.load() && job.job->m_nDoneBytes != seen) {
        steps.push_back(job.job->m_nDoneBytes - seen);
        seen = job.job->m_nDoneBytes;
        waiting = false;
      }
      return conversion->CurrentState() == CSlnBase::kOperationDone;
    }));
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(job.job->m_nDoneBytes, 10000u);
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ConversionOperation, AFailedConversionWritesNoDoneLineAndKeepsTheItem) {
  CSlnConcreteItem* item = PlainFileBehindTheLayer();
  // The cast is needed because the literal exceeds the range of a signed 32-bit HRESULT.
  m_spLayer->refusal = static_cast<HRESULT>(0x80070005);
  CTTPtr<CSlnResolveConflictItem> conversion = NewConversion(item);
  // Kept as a bare pointer to compare identity: after the failure the item must still hold this
  // very object, not an equal one.
  CSyncItemBaseCharacteristics* before = item->m_SyncItemCharacteristicsPtr.Peek();
  EXPECT_FALSE(m_Job.Run(conversion.Peek()));
  EXPECT_TRUE(WentToErrorRules(conversion.Peek()));
  EXPECT_TRUE(m_Job.Lines(2000).empty());
  EXPECT_EQ(item->m_SyncItemCharacteristicsPtr.Peek(), before);
  // No percents are scripted here, so nothing was reported before the refusal.
  EXPECT_EQ(conversion->m_nReportedPercent, 0);
  EXPECT_EQ(conversion->GetErrorDescription(),
            GetLocText1(CID("msg_err_resolve_conflict"), conversion->GetSyncItemDefinition()));
}

TEST_F(ConversionOperation, OnALayerThatOnlyRecordsChangesTheMarkTextsAndNoBytes) {
  CSlnConcreteItem* item = PlainFileBehindTheLayer();
  // Set before the conversion is created and run; this is what makes the layer one that only
  // records changes.
  m_spLayer->acceptance = 0;
  // Scripted although no bytes are expected: the layer does send the events, so a connected sink
  // would have counted them.
  m_spLayer->percents = {50, 100};
  CTTPtr<CSlnResolveConflictItem> conversion = NewConversion(item);
  ASSERT_TRUE(m_Job.Run(conversion.Peek()));
  const std::string text = conversion->GetSyncItemDefinition();
  EXPECT_EQ(m_Job.Lines(1000),
            std::vector<std::string>{GetLocText1(CID("msg_mark_converting_file"), text)});
  EXPECT_EQ(m_Job.Lines(2000),
            std::vector<std::string>{GetLocText1(CID("log_marked_convert"), text)});
  EXPECT_EQ(m_Job.job->m_nDoneBytes, 0u) << "no sink, no bytes";
}

// Initialize still succeeds on a plain drive, as NewConversion checks; the failure comes only when
// the conversion is started.
TEST_F(ConversionOperation, AStorageWithoutTheLayerIsAnInternalFailure) {
  const size_t side = m_Job.AddDriveSide("plain");
  WriteFile(m_Job.Path(side, "a.txt"), "a");
  CTTPtr<CSlnResolveConflictItem> conversion = NewConversion(m_Job.Described("a.txt", side));
  m_Job.host->ActivateChildSolution(DaValue(CID("conversion")), CSPtr(conversion.Peek()));
  conversion->SetTargetState(CSlnBase::kOperationDone);
  // With no task queued the outcome is known as soon as SetTargetState returns, so nothing is
  // pumped.
  EXPECT_EQ(conversion->m_ThreadTaskFuncPtr.Peek(), nullptr) << "nothing queued";
  // Either place will do for the error: the operation itself or the surrounding error context.
  EXPECT_TRUE(conversion->m_StdErrorPtr.Peek() != nullptr || m_Errors.HasError());
}

}  // namespace
}  // namespace qv::test
