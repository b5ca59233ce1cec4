// A tree's versioning rules handed to a storage that records what it got: the
// map's elements, the kinds it leaves out, a type outside its table, and the
// answers of a storage that cannot use the rules.
#include <gtest/gtest.h>

#include <string>

#include "attributes/AttributeHelpers.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/VersioningPolicyOperation.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "settings/localisation/LocText.h"
#include "storage/local/VersionPolicies.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/LoopRunner.h"

namespace {

using qv::ComPtr;
using qv::HRESULT;

// Stands in for the tree's physical system and keeps what the latest CreateVersionPolicy call
// brought, so a test reads the fields after the run. What it answers is set beforehand through
// answer.
class CPolicyStorage final : public qv::test::FakeSystem<qv::ISyncPhysicalSystem> {
 public:
  HRESULT GetSpecialPath(int32_t, qv::ISyncPathAttribute** path) override {
    // The pointer handed out carries a reference of its own, because m_spRoot goes on holding the
    // root for later calls.
    m_spRoot->AddRef();
    *path = m_spRoot.Get();
    return qv::S_OK;
  }
  HRESULT CreateVersionPolicy(int32_t kind, qv::ISyncAttributeMap* settings,
                              qv::ISyncVersionPolicy** policy) override {
    ++calls;
    lastKind = kind;
    // Held past the call so that Has and IdOf can read the elements once the operation is done. A
    // second run replaces it, so they see the latest map.
    map = ComPtr<qv::ISyncAttributeMap>(settings);
    // With a failing answer no policy is made and *policy stays as it came in. The next line reads
    // it in that case too, so the caller has to pass in a null pointer.
    if (answer == qv::S_OK) *policy = qv::NewComObject<CPolicy>();
    if (*policy) (*policy)->AddRef();
    return answer;
  }

  class CPolicy final : public qv::ComObject<qv::ISyncVersionPolicy> {
   public:
    HRESULT Version(qv::ISyncPhysicalSystem*, qv::ISyncPathAttribute*) override { return qv::S_OK; }
  };

  HRESULT answer = qv::S_OK;
  int calls = 0;
  // Stays -1 until a call arrives, which no kind used here equals.
  int32_t lastKind = -1;
  ComPtr<qv::ISyncAttributeMap> map;

 private:
  ComPtr<qv::test::CTestRoot> m_spRoot = qv::test::NewRoot({"share"});
};

class VersioningPolicyOperationTest : public testing::Test {
 protected:
  // The global background operation object has to exist before Run starts an operation, and the
  // tree needs its storage before Initialize is given the tree.
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    tree = MakeNewObject<CSlnConcreteTree>();
    storage = ComPtr<CPolicyStorage>(qv::NewComObject<CPolicyStorage>());
    // The tree sees the interface, while the fixture keeps the typed pointer to read the records
    // of the same object.
    tree->m_spPhysicalSystem = ComPtr<qv::ISyncPhysicalSystem>(storage.Get());
  }
  // Puts an empty value in place of the object from SetUp, so that it doesn't stay behind for the
  // next test.
  void TearDown() override { SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue()); }

  // Runs the operation under a host of the tests, inline.
  CTTPtr<CSlnChangeVersioningPolicy> Run(int32_t kind, int32_t changeType,
                                         const std::string& folder, int32_t deleteType,
                                         int64_t deleteValue) {
    CTTPtr<CSlnChangeVersioningPolicy> operation = qv::test::NewNode<CSlnChangeVersioningPolicy>();
    // The time has eight different bytes, so a swapped or cut half shows when the first test
    // compares it with the map's value.
    EXPECT_TRUE(operation->Initialize(tree.Peek(), kind, changeType, 0x0102030405060708, folder,
                                      deleteType, deleteValue));
    // Has to be set before the target state: the check below expects 4096 as soon as
    // SetTargetState returns, with no loop served.
    operation->m_bRunInline = 1;
    // As a child of the host the operation reports there, which is why the tests look for its
    // messages in host->lines.
    host->ActivateChildSolution(CID("policy"), CSPtr(operation.Peek()));
    operation->SetTargetState(4096);
    EXPECT_EQ(operation->CurrentState(), 4096);
    return operation;
  }
  // False as well when no map has arrived yet or the element found is null, so a run that missed
  // the storage fails a test instead of crashing it.
  bool Has(const CID& key) {
    ComPtr<qv::ISyncAttribute> value;
    return storage->map && storage->map->GetElement(key, value.Out()) == qv::S_OK && value;
  }
  // Gives NullCID when the element is missing or of another type, and the comparison with the
  // expected ID then fails.
  CID IdOf(const CID& key) {
    ComPtr<qv::ISyncIDAttribute> value;
    CID id = NullCID;
    if (qv::GetAttributeFromMap(storage->map.Get(), key, value) == qv::S_OK && value)
      value->Get(&id);
    return id;
  }

  ScopedErrorContext context;
  CTTPtr<COperationHost> host = qv::test::NewNode<COperationHost>();
  CTTPtr<CSlnConcreteTree> tree;
  ComPtr<CPolicyStorage> storage;
};

// Change type 3 has to become the user folder policy and delete type 1 the count policy, with 5 as
// its number. The second run takes 1 to the recycle bin and 0 to never deleting.
TEST_F(VersioningPolicyOperationTest, TheMapCarriesTheRulesAndTheTreeKeepsThePolicyByKind) {
  Run(CSlnChangeVersioningPolicy::kChangePolicy, 3, "/srv/versions/%s", 1, 5);
  EXPECT_EQ(storage->lastKind, 1);
  EXPECT_EQ(qv::GetNumberFromMap(storage->map.Get(), qv::kAttributeInitialTimePolicy),
            0x0102030405060708u)
      << "the time given, not the construction's";
  EXPECT_EQ(qv::GetNumberFromMap(storage->map.Get(), qv::kAttributePrevVersioningPolicy), 5u);
  EXPECT_EQ(IdOf(qv::kTypeVersioningPolicy), qv::kUserFolderVersioningPolicy);
  EXPECT_EQ(IdOf(qv::kTypePrevVersionPolicy), qv::kCountSyncPrevVersionPolicy);
  EXPECT_TRUE(Has(qv::kAttributeVersioningPolicy));
  EXPECT_TRUE(tree->m_spChangeVersionPolicy);
  // The kind picks the tree's pointer: the first run must leave the delete policy empty, and the
  // second one fills it.
  EXPECT_FALSE(tree->m_spDeleteVersionPolicy);

  // No folder and no number leave their elements out.
  Run(CSlnChangeVersioningPolicy::kDeletePolicy, 1, "", 0, -1);
  EXPECT_FALSE(Has(qv::kAttributeVersioningPolicy));
  EXPECT_FALSE(Has(qv::kAttributePrevVersioningPolicy));
  EXPECT_EQ(IdOf(qv::kTypeVersioningPolicy), qv::kRecycleBinVersioningPolicy);
  EXPECT_EQ(IdOf(qv::kTypePrevVersionPolicy), qv::kNeverDeletePrevVersionPolicy);
  EXPECT_TRUE(tree->m_spDeleteVersionPolicy);
  EXPECT_FALSE(context.HasError());
}

TEST_F(VersioningPolicyOperationTest, ATypeOutsideItsTableNeverReachesTheStorageAndIsSilent) {
  // One value of each pair lies outside its table and the other inside: 4 and -1 are no change
  // types, and 3 is no delete type.
  for (const auto& [change, remove] : {std::pair{4, 0}, std::pair{0, 3}, std::pair{-1, 0}}) {
    Run(CSlnChangeVersioningPolicy::kChangePolicy, change, "", remove, -1);
    EXPECT_TRUE(host->lines.empty());
  }
  // One storage serves the three runs, so a count of zero covers them together.
  EXPECT_EQ(storage->calls, 0);
  EXPECT_FALSE(tree->m_spChangeVersionPolicy);
  EXPECT_FALSE(context.HasError());
}

TEST_F(VersioningPolicyOperationTest, AStorageThatCannotUseTheRulesIsAnInformationLineAtMost) {
  // A null key stands for an answer that must leave no line at all.
  const struct {
    HRESULT answer;
    const char* key;
  } cases[] = {{qv::E_NOTIMPL, "msg_unknown_version_policy"},
               {qv::E_NOINTERFACE, "msg_unspecified_version_policy"},
               {qv::E_FAIL, nullptr}};
  for (const auto& c : cases) {
    // The host is shared by the cases, so lines of the one before would spoil the count.
    host->lines.clear();
    storage->answer = c.answer;
    CTTPtr<CSlnChangeVersioningPolicy> operation =
        Run(CSlnChangeVersioningPolicy::kChangePolicy, 0, "", 0, -1);
    if (c.key) {
      // Ends the test if the line is missing, since lines[0] is read next.
      ASSERT_EQ(host->lines.size(), 1u);
      EXPECT_EQ(host->lines[0].text, GetLocText1(CID(c.key), operation->GetPhysicalSystemPath()));
      EXPECT_EQ(host->lines[0].severity, 1000);
    } else {
      EXPECT_TRUE(host->lines.empty());
    }
    // Even E_FAIL must not become an error of the operation, which still reaches its target state
    // in Run.
    EXPECT_EQ(operation->m_StdErrorPtr.Peek(), nullptr);
  }
  EXPECT_FALSE(tree->m_spChangeVersionPolicy);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
