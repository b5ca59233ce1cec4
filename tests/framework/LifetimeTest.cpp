/*
 * Tests when an object held through CSPtr and CWPtr is destroyed and what the remaining references
 * yield afterwards. Most tests end the strong references by closing a scope and then read the
 * static counters of CTestObject, which count the pre-destruct step and the destructor separately.
 * Destroying an object and freeing its storage are two events here: the counters show the first,
 * while the second shows only when the tests run under the sanitizers.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "framework/core/Globals.h"

class Lifetime : public ::testing::Test {
 protected:
  // The counters are static, so without the reset a test would also see the destructions of the
  // tests before it.
  void SetUp() override { CTestObject::ResetCounters(); }
};

// Holds a weak reference to itself, which its destructor drops.
class CSelfObserver : public CTestObject {
 public:
  CWPtr m_Self;
};

CSPtr NewSelfObserver() {
  auto* object = new CSelfObserver();
  // The strong reference is taken before the weak one is assigned and is then returned, so the
  // caller decides when the object dies.
  CSPtr held(object);
  object->m_Self.Assign(object);
  return held;
}

TEST_F(Lifetime, LastStrongReferenceDestroysOnce) {
  {
    CSPtr object(new CTestObject());
    CSPtr second = object;
    EXPECT_EQ(object->StrongCount(), 2);
  }
  EXPECT_EQ(CTestObject::s_nPreDestructs, 1);
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
}

TEST_F(Lifetime, PreDestroyHandlerTakingAReferenceDoesNotDestroyTwice) {
  {
    CSPtr object(new CTestObject());
    static_cast<CTestObject*>(object.Get())->m_OnPreDestruct = [](CTestObject* self) {
      // At this point the strong count holds a marker instead of zero, so the reference taken and
      // dropped below does not start a second destruction.
      EXPECT_EQ(self->StrongCount(), CFunc::kDestructionMarker);
      CSPtr again(self);
    };
  }
  EXPECT_EQ(CTestObject::s_nPreDestructs, 1);
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
}

// However it is reached, a weak reference to a destroyed object yields null:
// no stand-in object to call into.
TEST_F(Lifetime, AWeakReferenceToADestroyedObjectYieldsNull) {
  CWPtr weak;
  DaValue weakValue;
  {
    CSPtr object(new CTestObject());
    weak.Assign(object.Get());
    weakValue = DaValue::Weak(object.Get());
    ASSERT_EQ(weak.Get(), object.Get());
  }
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
  EXPECT_FALSE(weak);
  EXPECT_EQ(weak.Get(), nullptr);
  EXPECT_FALSE(weak.Lock());
  const CWPtr copy = weak;
  EXPECT_EQ(copy.Get(), nullptr);
  EXPECT_EQ(weakValue.GetPtr(), nullptr);
  EXPECT_FALSE(weakValue.GetSPtr());
  EXPECT_FALSE(weakValue.IsObject());
  EXPECT_FALSE(weakValue.IsNotNull());
  const DaValue copiedValue = weakValue;
  EXPECT_EQ(copiedValue.GetPtr(), nullptr);
  // The storage goes with the last of them; AddressSanitizer checks it.
  weak.Release();
  weakValue.SetNull();
  EXPECT_EQ(copy.Get(), nullptr);
}

TEST_F(Lifetime, WeakReferencesTheDestructorDropsAreCounted) {
  CWPtr outside;
  {
    CSPtr object = NewSelfObserver();
    outside.Assign(object.Get());
  }
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
  EXPECT_EQ(outside.Get(), nullptr);
  outside.Release();  // the last weak reference frees the storage; LeakSanitizer checks it
}

TEST_F(Lifetime, AWeakReferenceToItselfDoesNotKeepTheStorage) {
  // The returned CSPtr is a temporary, so the object dies at the end of this statement.
  NewSelfObserver();
  EXPECT_EQ(CTestObject::s_nDestructions, 1);  // LeakSanitizer checks the storage went
}

TEST_F(Lifetime, RegistryReferencesDoNotKeepTheStorage) {
  CThreadGlobals& globals = CThreadGlobals::Instance();
  // Other objects may be registered already, so the test compares with this count and not with
  // zero.
  const size_t before = globals.RegisteredObjectCount();
  ObjectId id;
  {
    CSPtr object(new CTestObject());
    id = globals.FuncToID(object.Get());
    EXPECT_EQ(globals.FuncToID(object.Get()), id);
    EXPECT_EQ(globals.IDToFunc(id).Get(), object.Get());
    EXPECT_EQ(object->WeakCount(), 2);
  }
  EXPECT_EQ(globals.RegisteredObjectCount(), before);
  EXPECT_FALSE(globals.IDToFunc(id));
}

TEST_F(Lifetime, AssigningTheHeldObjectKeepsItAlive) {
  CSPtr object(new CTestObject());
  // This is the only strong reference: releasing the old object before taking the new one would
  // destroy it here.
  object.Assign(object.Get());
  const CSPtr& same = object;  // through a reference: the self-assignment is the point
  object = same;
  EXPECT_EQ(object->StrongCount(), 1);
  EXPECT_EQ(CTestObject::s_nDestructions, 0);
}

TEST_F(Lifetime, ObjectOnlyEverWeaklyHeldIsDestroyedByItsLastWeakReference) {
  { CWPtr weak(new CTestObject()); }
  EXPECT_EQ(CTestObject::s_nPreDestructs, 1);
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
}
