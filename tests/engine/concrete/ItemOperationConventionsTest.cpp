// The conventions of the item operations: what a task keeps of the storage's
// answer, which storages get the "mark" texts, and when done bytes count.
#include <gtest/gtest.h>

#include "engine/concrete/ItemOperationConventions.h"
#include "storage/StorageResults.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/FakeStorage.h"

namespace qv::test {
namespace {

// A storage's answer is handed to a task while the thread holds an error text, and the test reads
// back how much of it the task kept. A second test asks for text keys from storages that differ
// only in their policy. Run is empty because results are set from outside.
class CAnswerTask final : public CBackgroundTask {
 public:
  void Run() override {}
};

// Implements ISyncPhysicalSystem alone, so there is no policy to ask for.
class CRecordingStorage final : public FakeSystem<ISyncPhysicalSystem> {};

class CPolicyStorage final
    : public CNotImplementedStorage<ComObject<ISyncPhysicalSystem, ISyncStoragePolicy>> {
 public:
  // An acceptance of 0 leads to the mark key and 1 to the plain key; 1 is also assumed when there
  // is no storage at all.
  explicit CPolicyStorage(int32_t acceptance) : m_nAcceptance(acceptance) {}
  int32_t AcceptanceChangesPolicy() override { return m_nAcceptance; }
  int32_t ExistenceCollectionPolicy() override { return 1; }
  int32_t MovementItemPolicy() override { return 1; }

 private:
  int32_t m_nAcceptance;
};

TEST(ItemTaskResult, PlainSuccessesDropTheThreadsErrorInfoWarningsAndFailuresKeepIt) {
  struct Case {
    HRESULT result;
    bool keepsText;
  };
  const Case cases[] = {
      {S_OK, false},
      {S_FALSE, false},
      {static_cast<HRESULT>(0x00070005), false},  // a success of another facility
      {kSyncTokensRefreshed, true},               // facility 4: a warning
      {E_FAIL, true},
      {kSyncSourceItemLost, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(c.result));
    // Set afresh for each case, because SetItemTaskResult clears the thread's error info.
    ReportSyncError(E_FAIL, "the storage said so", "test::step");
    CAnswerTask task;
    SetItemTaskResult(task, c.result);
    EXPECT_EQ(task.Result(), c.result);
    EXPECT_EQ(task.Message(), c.keepsText ? "the storage said so" : "");
    EXPECT_EQ(task.Label(), c.keepsText ? "test::step" : "");
    // Nothing is left behind for the thread's next call either way.
    CAnswerTask next;
    // E_FAIL would keep any text still there, so an empty message proves that nothing was left.
    SetItemTaskResult(next, E_FAIL);
    EXPECT_EQ(next.Message(), "");
  }
}

TEST(ItemTextKeys, OnlyAStorageThatRecordsChangesGetsTheMarkKey) {
  const CID plain("log_created"), mark("log_marked_create");
  const ComPtr<ISyncPhysicalSystem> recording(NewComObject<CPolicyStorage>(0));
  const ComPtr<ISyncPhysicalSystem> atOnce(NewComObject<CPolicyStorage>(1));
  const ComPtr<ISyncPhysicalSystem> silent(NewComObject<CRecordingStorage>());
  EXPECT_EQ(ItemTextKey(recording.Get(), plain, mark), mark);
  EXPECT_EQ(ItemTextKey(atOnce.Get(), plain, mark), plain);
  EXPECT_EQ(ItemTextKey(silent.Get(), plain, mark), plain) << "no policy: changes at once";
  EXPECT_EQ(AcceptanceChangesPolicyOf(nullptr), 1);
}

}  // namespace
}  // namespace qv::test
