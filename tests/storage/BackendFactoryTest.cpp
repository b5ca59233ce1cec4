/*
 * Tests the table that turns a type code into a storage backend object. Probe classes are
 * installed under chosen codes, and a global record counts how many were built and destroyed,
 * which shows the order of release and creation and the clean-up after failures. The fixture
 * clears the record and restores the table around each test, because both are shared by the whole
 * process. The last test makes an object directly and checks the parts that a backend inherits
 * from its base class.
 */
#include <gtest/gtest.h>

#include <new>

#include "tests/support/StorageTestSupport.h"
#include "platform/ComObject.h"
#include "storage/backend/BackendFactory.h"
#include "storage/backend/SyncBackendObject.h"
#include "tests/support/NotImplementedStorage.h"

namespace qv {
namespace {

// What the probe backends saw; reset by each test.
struct Probe {
  int constructed = 0;
  int destroyed = 0;
  // The value of destroyed at the moment the newest probe ran FinalConstruct. It stays -1 as long
  // as none got that far.
  int destroyedBeforeLastCreation = -1;
  bool throwInConstruction = false;
  HRESULT finalResult = S_OK;
};
// Global because a creator receives nothing but the out pointer, so a test has no other way to
// pass its wishes to the object being made.
Probe g_Probe;

// A member that counts its life, made before the one that may throw.
struct Counted {
  Counted() { ++g_Probe.constructed; }
  ~Counted() { ++g_Probe.destroyed; }
};
struct MayThrow {
  MayThrow() {
    if (g_Probe.throwInConstruction) throw std::bad_alloc();
  }
};

// The code is a template argument, so each number gives a class of its own. A test can then tell
// from GetExplicitType which creator really ran.
template <int Code>
class CProbeBackend final
    : public test::CNotImplementedStorage<CSyncBackendObject<ISyncPhysicalSystem>> {
 public:
  // Runs once the constructor has finished. Its result goes back to whoever asked for the object,
  // and a failure must make the creator destroy the object again.
  HRESULT FinalConstruct() {
    g_Probe.destroyedBeforeLastCreation = g_Probe.destroyed;
    return g_Probe.finalResult;
  }
  HRESULT GetExplicitType(int32_t* type) override {
    *type = Code;
    return S_OK;
  }

 private:
  // Must stay declared before m_MayThrow. Members are built in this order, so when the second one
  // throws, the first is already complete and has to be destroyed, which the counters then show.
  Counted m_Counted;
  MayThrow m_MayThrow;
};

// Installed as a backend class installs itself when the library loads.
using CProbe17 = CProbeBackend<17>;
QV_REGISTER_BACKEND(17, CProbe17);

// Installs probe creators for the duration of a test and puts the table back.
class BackendFactory : public testing::Test {
 protected:
  void SetUp() override {
    g_Probe = {};
    for (uint32_t code = 0; code < 20; ++code) m_Saved[code] = GetBackendCreator(code);
  }
  void TearDown() override {
    // Codes that have no place in the table refuse the call. The result is ignored here because
    // nothing could have been installed for them.
    for (uint32_t code = 0; code < 20; ++code) SetBackendCreator(code, m_Saved[code]);
  }
  BackendCreator m_Saved[20] = {};
};

TEST_F(BackendFactory, CodesWithoutABackendAnswerNotImplementedAndTakeNoCreator) {
  // 100 lies past the 20 codes that the fixture saves and the others lie within them, so both a
  // gap in the range and a number beyond it are covered.
  for (uint32_t code : {0u, 9u, 15u, 16u, 19u, 100u}) {
    EXPECT_FALSE(SetBackendCreator(code, &CreateBackendInstance<CProbeBackend<0>>)) << code;
    ISyncPhysicalSystem* system = nullptr;
    EXPECT_EQ(CreatePhysicalSystemByExplicitType(code, &system), E_NOTIMPL) << code;
    EXPECT_EQ(system, nullptr);
  }
  // A listed code answers the same until its class is installed.
  SetBackendCreator(4, nullptr);
  ISyncPhysicalSystem* system = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(4, &system), E_NOTIMPL);
  EXPECT_EQ(system, nullptr);
}

TEST_F(BackendFactory, AClassInstalledAtLoadIsMadeByItsCode) {
  ISyncPhysicalSystem* system = nullptr;
  ASSERT_EQ(CreatePhysicalSystemByExplicitType(17, &system), S_OK);
  int32_t type = -1;
  system->GetExplicitType(&type);
  EXPECT_EQ(type, 17);
  system->Release();
}

TEST_F(BackendFactory, EachListedCodeMakesItsClassWithOneReference) {
  ASSERT_TRUE(SetBackendCreator(7, &CreateBackendInstance<CProbeBackend<7>>));
  ASSERT_TRUE(SetBackendCreator(18, &CreateBackendInstance<CProbeBackend<18>>));
  for (uint32_t code : {7u, 18u}) {
    ISyncPhysicalSystem* system = nullptr;
    ASSERT_EQ(CreatePhysicalSystemByExplicitType(code, &system), S_OK);
    int32_t type = -1;
    system->GetExplicitType(&type);
    EXPECT_EQ(type, static_cast<int32_t>(code));
    // AddRef answering 2 proves that the creator handed out exactly one reference. The two
    // releases then bring the count to 0 and destroy the probe.
    EXPECT_EQ(system->AddRef(), 2u);
    system->Release();
    EXPECT_EQ(system->Release(), 0u);
  }
  EXPECT_EQ(g_Probe.destroyed, 2);
}

TEST_F(BackendFactory, TheHeldBackendIsReleasedBeforeCreationAndNullAfterAFailure) {
  SetBackendCreator(5, &CreateBackendInstance<CProbeBackend<5>>);
  ISyncPhysicalSystem* system = nullptr;
  ASSERT_EQ(CreatePhysicalSystemByExplicitType(5, &system), S_OK);
  // The pointer still holds the first backend. The call has to release it before it builds the
  // second, so one probe was already destroyed when the second reached FinalConstruct.
  ASSERT_EQ(CreatePhysicalSystemByExplicitType(5, &system), S_OK);
  EXPECT_EQ(g_Probe.destroyedBeforeLastCreation, 1);

  g_Probe.finalResult = E_INVALIDARG;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(5, &system), E_INVALIDARG);
  EXPECT_EQ(system, nullptr);
  // Three probes were built: two good ones and the one whose FinalConstruct failed. The second was
  // let go by the failing call, so the caller is left with nothing to release.
  EXPECT_EQ(g_Probe.destroyed, g_Probe.constructed);

  system = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(5, nullptr), E_POINTER);
}

TEST_F(BackendFactory, AConstructionOutOfMemoryLeavesNothingAllocated) {
  SetBackendCreator(6, &CreateBackendInstance<CProbeBackend<6>>);
  g_Probe.throwInConstruction = true;
  // Read before the attempt and compared afterwards, so that a failed construction which kept the
  // module locked would be noticed.
  const uint32_t locks = ModuleLockCount();
  ISyncPhysicalSystem* system = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(6, &system), E_OUTOFMEMORY);
  EXPECT_EQ(system, nullptr);
  EXPECT_EQ(g_Probe.constructed, 1);
  EXPECT_EQ(g_Probe.destroyed, 1);
  EXPECT_EQ(ModuleLockCount(), locks);
  EXPECT_EQ(CreateBackendInstance<CProbeBackend<6>>(nullptr), E_POINTER);
}

// The parts every backend object is made of.
class CQuietSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  HRESULT OnProgress(const uint64_t*, const uint64_t*) override { return S_OK; }
};

TEST_F(BackendFactory, TheObjectAnswersItsPartsWithOneIdentity) {
  ISyncPhysicalSystem* made = nullptr;
  ASSERT_EQ(CreateBackendInstance<CProbeBackend<1>>(&made), S_OK);
  const auto system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  const auto identity = QueryAs<IComUnknown>(system);
  for (const InterfaceId* iid :
       {&IID_ISupportErrorInfo, &IID_IConnectionPointContainer, &IID_ISyncAttributeMap,
        &IID_ISyncStoragePolicy, &IID_ISyncPhysicalSystem}) {
    void* part = nullptr;
    ASSERT_EQ(system->QueryInterface(*iid, &part), S_OK);
    const auto held = ComPtr<IComUnknown>::Adopt(static_cast<IComUnknown*>(part));
    // By the rules of COM, two interface pointers belong to the same object when asking both for
    // IUnknown gives the same pointer. Each part is therefore taken back to that interface and
    // compared.
    EXPECT_EQ(QueryAs<IComUnknown>(held), identity);
  }
  void* none = nullptr;
  EXPECT_EQ(system->QueryInterface(IID_ISyncStorage, &none), E_NOINTERFACE);

  const auto errors = QueryAs<ISupportErrorInfo>(system);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncPhysicalSystem), S_OK);
  // The object does answer ISyncAttributeMap, as the loop above shows, but it does not promise
  // error information for it.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISyncAttributeMap), S_FALSE);

  int32_t count = -1;
  QueryAs<ISyncAttributeMap>(system)->GetCount(&count);
  EXPECT_EQ(count, 0);

  // A connected sink is held by the object and let go with it.
  const auto container = QueryAs<IConnectionPointContainer>(system);
  IConnectionPoint* point = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IID_ISyncBuffer, &point), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, &point), S_OK);
  ComPtr<CQuietSink> sink(NewComObject<CQuietSink>());
  uint32_t cookie = 0;
  EXPECT_EQ(point->Advise(static_cast<ISyncPhysicalSystemEvents*>(sink.Get()), &cookie), S_OK);
  point->Release();
  // One reference is held by the local pointer, one by the connection and one is taken by this
  // AddRef. The connection point was released before, so the connection survives without the
  // caller's pointer to it. Without an Unadvise, it ends with the backend.
  EXPECT_EQ(sink->AddRef(), 3u);
  sink->Release();
}

}  // namespace
}  // namespace qv
