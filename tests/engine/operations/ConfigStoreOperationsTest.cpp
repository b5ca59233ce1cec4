// Configuration-store reads and writes against a store that fails as often as
// told: the one question a failure asks, what Retry and Skip do, and the
// checks that keep a call from reaching the store.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/operations/ConfigStoreOperations.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/stores/ConfigDataMasters.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

using qv::test::NewNode;

// Runs the configuration read and write operations against an in-memory store registered as a
// global object, where the operations find it. The fixture starts an operation by giving it a key
// and optional data, attaching it to a host that collects messages, and asking for state 4096. An
// operation still at 4095 has not finished: it either waits for an answer to a store failure or
// was refused before any store call. Test and operation share the store's counters and values, so
// looped cases must not depend on leftovers.
constexpr CID kKey("CONFIG_KEY_DEF_PROFILE");

// The application-wide store, in memory; each call fails while failures are left.
class CFlakyStore final : public CAggregatedConfigDataMaster {
 public:
  bool InitConfigData(bool) override { return true; }
  // A missing key returns false just as a scripted failure does, but it empties the buffer and
  // adds no error message. A scripted failure leaves the buffer untouched.
  bool ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) override {
    // Counted before the failure check, so one failed try and its retry make 2 calls.
    ++calls;
    if (Fails()) return false;
    const auto found = values.find(key.ToString());
    buffer = found == values.end() ? std::vector<uint8_t>() : found->second;
    return found != values.end();
  }
  bool WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) override {
    ++calls;
    if (Fails()) return false;
    // Reached only when no failure is left, so a failed write keeps the old value.
    values[key.ToString()] = *buffer;
    return true;
  }

  // Each failing call uses up one: with 1, the first call fails and the retry succeeds.
  int failures = 0;
  int calls = 0;
  std::map<std::string, std::vector<uint8_t>> values;

 private:
  bool Fails() {
    if (failures == 0) return false;
    --failures;
    AddErrorMessage("the store cannot be reached");
    return true;
  }
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The questions the host was handed: messages with answer buttons.
int Questions(const COperationHost& host) {
  int count = 0;
  for (const CSPtr& message : host.messages) {
    // The cast is unchecked, so the host's list must hold nothing but CUserMessage objects.
    auto* line = static_cast<CUserMessage*>(message.Get());
    if (line->GetButtons()->FindButtonByType(COMMAND_RETRY).Peek()) ++count;
  }
  return count;
}

// Keeps the store registered for exactly the lifetime of one test; the destructor body runs while
// m_Store still holds its reference.
class ConfigStoreOperationsTest : public testing::Test {
 protected:
  ConfigStoreOperationsTest() {
    m_Store = NewNode<CFlakyStore>();
    SetGlobalObject(CAggregatedConfigDataMaster::ClassKey(), DaValue(CSPtr(m_Store.Peek())));
  }
  ~ConfigStoreOperationsTest() override {
    // A null value replaces the store, so later tests do not find this one.
    SetGlobalObject(CAggregatedConfigDataMaster::ClassKey(), DaValue());
  }

  // Key, callback and data must be in place, and the operation attached to the host, before the
  // target state is set, because that call starts the work. It has run as far as it can when Start
  // returns, so callers check the state without pumping a loop.
  template <typename Operation>
  CTTPtr<Operation> Start(const CID& key, const DaValue& data = DaValue()) {
    CTTPtr<Operation> operation = NewNode<Operation>();
    operation->m_ConfigKeyID = key;
    operation->m_DaMethodOnFinishedNotify = CID("M_OnOperationFinished");
    // Null data is not set at all, which is how the case of a write without bytes arises.
    if (data.IsNotNull()) operation->SetDataValue(data);
    m_Host->ActivateChildSolution(CID("operation"), CSPtr(operation.Peek()));
    operation->SetTargetState(4096);
    return operation;
  }

  CTTPtr<CFlakyStore> m_Store;
  CTTPtr<COperationHost> m_Host = NewNode<COperationHost>();
};

TEST_F(ConfigStoreOperationsTest, AFailureAsksOnceRetryRepeatsAndSkipFinishes) {
  m_Store->values[kKey.ToString()] = Bytes("<profile/>");
  // With Retry, the first call uses up the one failure and the second succeeds, hence 2. Skip
  // makes no second call, hence 1: a skipped read ends without a value, while a skipped write
  // keeps its own "<new/>" and the store keeps "<profile/>".
  const struct {
    bool write;
    int32_t answer;
    int calls;                        // store calls in all
    std::optional<std::string> data;  // the read's value at the end
    std::string stored;               // what the store holds at the end
  } cases[] = {
      {false, kAnswerRetry, 2, "<profile/>", "<profile/>"},
      {false, kAnswerSkip, 1, std::nullopt, "<profile/>"},
      {true, kAnswerRetry, 2, "<new/>", "<new/>"},
      {true, kAnswerSkip, 1, "<new/>", "<profile/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.write ? "write" : "read") << " answer " << c.answer);
    m_Store->failures = 1;
    m_Store->calls = 0;
    // The retried write leaves "<new/>" behind, and the skipped write after it expects the old
    // value.
    m_Store->values[kKey.ToString()] = Bytes("<profile/>");
    m_Host->messages.clear();
    ScopedErrorContext context;
    CTTPtr<CSlnIORegistryOperation> operation =
        c.write ? CTTPtr<CSlnIORegistryOperation>(
                      Start<CSlnIOWriteRegistryOperation>(kKey, ByteBufferValue("<new/>")).Peek())
                : CTTPtr<CSlnIORegistryOperation>(Start<CSlnIOReadRegistryOperation>(kKey).Peek());
    EXPECT_EQ(operation->CurrentState(), 4095);
    EXPECT_EQ(Questions(*m_Host.Peek()), 1);
    ASSERT_NE(operation->m_StdErrorPtr.Peek(), nullptr);
    EXPECT_EQ(operation->m_StdErrorPtr->GetMember(EATTR_CONFIG_KEY_ID).GetKey(), kKey);
    operation->OnUserAnswer(c.answer);
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(operation->CurrentState(), 4096);
    // The messages were not cleared since the failure, so 1 means the answer raised no further
    // question.
    EXPECT_EQ(Questions(*m_Host.Peek()), 1);
    EXPECT_EQ(m_Store->calls, c.calls);
    EXPECT_EQ(ByteBufferText(operation->GetDataValue()), c.data);
    const std::vector<uint8_t>& stored = m_Store->values[kKey.ToString()];
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored);
    // The next case attaches its operation under the same ID.
    m_Host->RemoveChildSolution(CID("operation"));
  }
}

TEST_F(ConfigStoreOperationsTest, AKeyNoStoreHoldsReadsAsEmptyBytesWithoutAQuestion) {
  ScopedErrorContext context;
  CTTPtr<CSlnIOReadRegistryOperation> read = Start<CSlnIOReadRegistryOperation>(kKey);
  EXPECT_FALSE(context.HasError());
  EXPECT_EQ(read->CurrentState(), 4096);
  // Empty bytes, not a missing value: a skipped read yields nullopt instead.
  EXPECT_EQ(ByteBufferText(read->GetDataValue()), "");
  EXPECT_EQ(Questions(*m_Host.Peek()), 0);
}

TEST_F(ConfigStoreOperationsTest, ANullKeyOrAWriteWithoutBytesNeverCallsTheStore) {
  const struct {
    const char* name;
    bool write;
    CID key;
    DaValue data;
    const char* place;
  } cases[] = {
      {"read, null key", false, NullCID, DaValue(), "CSlnIOReadRegistryOperation::StartDoingImpl"},
      {"write, null key", true, NullCID, ByteBufferValue("x"),
       "CSlnIOWriteRegistryOperation::StartDoingImpl"},
      {"write, no bytes", true, kKey, DaValue(), "CSlnIOWriteRegistryOperation::StartDoingImpl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedErrorContext context;
    CTTPtr<CSlnIORegistryOperation> operation =
        c.write ? CTTPtr<CSlnIORegistryOperation>(
                      Start<CSlnIOWriteRegistryOperation>(c.key, c.data).Peek())
                : CTTPtr<CSlnIORegistryOperation>(Start<CSlnIOReadRegistryOperation>(c.key).Peek());
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), c.place));
    EXPECT_EQ(operation->CurrentState(), 4095);
    // The counter is not reset between cases, so one stray call would also fail the cases after
    // it.
    EXPECT_EQ(m_Store->calls, 0);
    context.ReleaseError();
    m_Host->RemoveChildSolution(CID("operation"));
  }
}

}  // namespace

namespace {

// Needs no fixture, since the objects are only created and never started.
TEST(ConfigStoreOperations, TheClassKeysCreateThem) {
  for (const CID& key :
       {CID("C_CSlnIOReadRegistryOperation"), CID("C_CSlnIOWriteRegistryOperation")}) {
    const CSPtr made = CreateObjectByClassKey(key);
    ASSERT_TRUE(made) << key.ToString();
    EXPECT_EQ(made->GetClassKey(), key);
  }
}

}  // namespace
