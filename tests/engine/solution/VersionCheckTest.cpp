// The weekly version check as one table over an injected clock and scratch
// configuration stores: when the window opens and what is recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "engine/solution/VersionCheck.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/TypeBytebuf.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "settings/stores/ConfigDataMasters.h"
#include "tests/engine/solution/SolutionTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScratchHome.h"

namespace {

// A day in ticks of 100 nanoseconds: 86,400 seconds times 10,000,000.
constexpr uint64_t kDay = 864'000'000'000ULL;
// A fixed present far above seven days of ticks, so the subtractions in the table cannot wrap
// around in the unsigned type.
constexpr uint64_t kNow = 133'000'000'000'000'000ULL;

uint64_t FakeNow() { return kNow; }

// The version window, unless the user interface brings its own: the test
// sees it open in the global object map.
class CRecordedVersionWindow : public CWindowObject {
  QV_DECLARE_CLASS(CRecordedVersionWindow, CWindowObject)
};
// Initialized for its side effect: the registration runs before the tests do, and the comma
// expression then yields true. An existing creator ends the expression early.
const bool g_versionWindow =
    FindCreator(C_CVersionCheckHandle) ||
    (RegisterClass(C_CVersionCheckHandle,
                   [] { return static_cast<CFunc*>(new CRecordedVersionWindow()); }),
     true);

bool VersionWindowIsOpen() { return LookupGlobalObject(C_CVersionCheckHandle).IsObject(); }

// The parent of the version check: it answers the settings node's lookup.
class CSettingsHolder : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSettingsHolder, CSlnWChildMap)
 public:
  // Answers for the settings key alone. Any other key leaves the out list untouched, which the
  // asking node sees as not found.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
    if (in.LookupByKey(PR_Def).GetKey() == C_CSlnAppSettings) out.SetDef(DaValue(m_spSettingsNode));
  }
  // Empty until a test fills it; the last test relies on that to have a tree without settings.
  CSPtr m_spSettingsNode;
};

}  // namespace

QV_REGISTER_CLASS(CSettingsHolder)
QV_REGISTER_METHOD(CSettingsHolder, SolutionTreeLookup)

namespace {

// Gives the global configuration store, creating and initializing it when needed. Since each case
// drops the object at its end, the first call in a case builds a new store over that case's
// scratch home.
CAggregatedConfigDataMaster* Store() {
  const CID key = CAggregatedConfigDataMaster::ClassKey();
  auto* store = static_cast<CAggregatedConfigDataMaster*>(GetGlobalObject(key, key).GetPtr());
  if (!store->PrimaryStore()) {
    EXPECT_TRUE(store->InitConfigData(true));
  }
  return store;
}

// Without a time the record is packed with the member left unset, which gives a readable record
// that lacks the one value the check needs.
std::vector<uint8_t> PackedRecord(std::optional<uint64_t> time) {
  CTTPtr<CLastUpdateAttempt> record(CreateObjectByClassKey(CLastUpdateAttempt::ClassKey()));
  if (time) record->LSet(MM_FILETIME_LastAttempt, DaValue(static_cast<int64_t>(*time)));
  CSPtr packed;
  CTTPtr<CXMLWriter> writer(CreateObjectByClassKey(CXMLWriter::ClassKey()));
  EXPECT_TRUE(writer->GarbleDaBuffer(DaValue(CSPtr(record.Peek())), packed, 2));
  const void* data = nullptr;
  uint64_t size = 0;
  static_cast<CTypeBytebuf*>(packed.Get())->GetHwBuf(data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied into the vector, because the packed buffer is released when the function
  // returns.
  return {bytes, bytes + size};
}

std::vector<uint8_t> StoredBytes() {
  std::vector<uint8_t> bytes;
  // The result is not looked at: when nothing is stored the vector simply stays empty.
  Store()->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, bytes);
  return bytes;
}

// The recorded time; none without a readable record holding one.
std::optional<uint64_t> StoredTime() {
  const std::vector<uint8_t> bytes = StoredBytes();
  CTTPtr<CTypeBytebuf> buffer(CreateObjectByClassKey(CTypeBytebuf::ClassKey()));
  buffer->SetHwBuf(bytes.data(), bytes.size());
  CTTPtr<CXMLReader> reader(CreateObjectByClassKey(CXMLReader::ClassKey()));
  reader->SetDocumentSource(qv::DocumentSource::OwnFile);
  DaValue value;
  // Bytes that cannot be read, a value that is no object and, below, a member that is no integer
  // all count as no recorded time.
  if (!reader->Deserialize(DaValue(CSPtr(buffer.Peek())), value) || !value.IsObject())
    return std::nullopt;
  const DaValue time = value.GetPtr()->GetMember(MM_FILETIME_LastAttempt);
  if (!time.IsInteger()) return std::nullopt;
  return static_cast<uint64_t>(time.GetInt());
}

// What the store holds before the check: nothing, a record with a time, bytes that are no record,
// or a proper record without the time.
enum class Preset { kNone, kTime, kGarbage, kNoMember };

TEST(VersionCheck, TheWindowOpensOnlyWhenTheLastAttemptIsAWeekOldOrInTheFuture) {
  // The limits are strict on both sides. An age of exactly 7 * kDay keeps the window shut and the
  // record unchanged, while one tick more opens it and stores kNow. A stored time of kNow + 1 lies
  // ahead of the clock and opens it too.
  const struct {
    const char* name;
    bool enabled;
    Preset preset;
    uint64_t stored;  // with kTime
    bool opens;
    // Compared only for enabled cases other than kNoMember; the remaining two have checks of their
    // own after the activation.
    std::optional<uint64_t> recorded;  // the time stored afterwards
  } cases[] = {
      {"option off", false, Preset::kNone, 0, false, std::nullopt},
      {"first start", true, Preset::kNone, 0, false, kNow},
      {"exactly 7 days", true, Preset::kTime, kNow - 7 * kDay, false, kNow - 7 * kDay},
      {"a day ago", true, Preset::kTime, kNow - kDay, false, kNow - kDay},
      {"7 days and a tick", true, Preset::kTime, kNow - 7 * kDay - 1, true, kNow},
      {"in the future", true, Preset::kTime, kNow + 1, true, kNow},
      {"unreadable record", true, Preset::kGarbage, 0, false, kNow},
      {"missing member", true, Preset::kNoMember, 0, false, std::nullopt},
  };
  qv::test::RegisterStandInNodes();
  const CID storeKey = CAggregatedConfigDataMaster::ClassKey();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own home, so no record can reach the next one. It has to exist before the
    // store is first used.
    qv::test::ScratchHome home;
    CThreadGlobals::Instance().CreateGlobalObject(CScheduler::ClassKey());
    // The clock is replaced before the check is activated; otherwise the real time would decide
    // and be recorded.
    static_cast<CScheduler*>(LookupGlobalObject(CScheduler::ClassKey()).GetPtr())
        ->SetClock(FakeNow);
    // Kept beyond the write, because the case without the member compares the stored bytes with it
    // afterwards.
    std::vector<uint8_t> before;
    if (c.preset != Preset::kNone) {
      before =
          c.preset == Preset::kGarbage
              ? std::vector<uint8_t>{'n', 'o', ' ', 'r', 'e', 'c', 'o', 'r', 'd'}
              : PackedRecord(c.preset == Preset::kTime ? std::optional(c.stored) : std::nullopt);
      ASSERT_TRUE(Store()->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &before));
    }

    CTTPtr<CSettingsHolder> parent(CreateObjectByClassKey(CSettingsHolder::ClassKey()));
    parent->m_spSettingsNode = CreateObjectByClassKey(C_CSlnAppSettings);
    // Set before the activation, which is when the check reads the option.
    SettingsOfNode(parent->m_spSettingsNode.Get())->EnableAutoUpdate->SetIntValue(c.enabled);
    // A version window of the user interface finds them as the application's.
    qv::test::ScopedAppSettings installed(SettingsOfNode(parent->m_spSettingsNode.Get()).Peek());
    {
      ScopedErrorContext context;
      // The activation under the parent is what runs the check; it asks the parent for the
      // settings node.
      parent->ActivateChildSolution(C_CSlnUpgradeTheirSoftware,
                                    CreateObjectByClassKey(C_CSlnUpgradeTheirSoftware));
      EXPECT_FALSE(context.HasError());
    }
    EXPECT_EQ(VersionWindowIsOpen(), c.opens);
    if (!c.enabled) {
      // Uses the plain lookup, since Store() would create the very object whose absence is tested.
      // With the option off, neither the store nor its folder may come into being.
      EXPECT_FALSE(LookupGlobalObject(storeKey).IsNotNull());
      EXPECT_FALSE(std::filesystem::exists(home.AllUsersFolder()));
    } else if (c.preset == Preset::kNoMember) {
      // Here the time cannot be compared, as there is none, so the whole record must be unchanged
      // byte for byte.
      EXPECT_EQ(StoredBytes(), before);
    } else {
      EXPECT_EQ(StoredTime(), c.recorded);
    }
    // Global objects outlive the loop body, so window, store and scheduler are dropped by hand
    // while the scratch home still exists. A window left behind would make the next case look
    // open.
    SetGlobalObject(C_CVersionCheckHandle, DaValue());
    SetGlobalObject(storeKey, DaValue());
    SetGlobalObject(CScheduler::ClassKey(), DaValue());
  }
}

// The parent's settings node stays empty, so the lookup finds nothing and the activation has to
// report an error that names the method.
TEST(VersionCheck, WithoutSettingsTheCheckIsReported) {
  CTTPtr<CSettingsHolder> parent(CreateObjectByClassKey(CSettingsHolder::ClassKey()));
  ScopedErrorContext context;
  parent->ActivateChildSolution(C_CSlnUpgradeTheirSoftware,
                                CreateObjectByClassKey(C_CSlnUpgradeTheirSoftware));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnUpgradeTheirSoftware::ActivateSolution"));
}

}  // namespace
