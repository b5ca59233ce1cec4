/*
 * Checks how smart pointers to framework objects behave when they are empty, hold a destroyed
 * object or are given an object of another class. GetSafeFuncPtr answers an empty pointer by
 * reporting an error and filling it with a default object, MakeNew fills it silently, and
 * operator-> ends the process. The static counters of CTestObject show what was made and
 * destroyed, so tests that read them reset them first.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/Assert.h"

namespace {
// Not registered here, unlike a class that can be made by its key; GetSafeFuncPtr cannot make one,
// while a plain new can.
class CNoCreator : public CStdFunc {
  QV_DECLARE_CLASS(CNoCreator, CStdFunc)
};

// An interface by which a lower layer knows an object of a class above it.
class ICounted {
 public:
  virtual int Count() const = 0;

 protected:
  // Protected and not virtual: nobody can delete an object through this interface, so its lifetime
  // stays with the reference counts.
  ~ICounted() = default;
};

class CCounted : public CStdFunc, public ICounted {
  QV_DECLARE_CLASS(CCounted, CStdFunc)
 public:
  int Count() const override { return 7; }
};

}  // namespace

TEST(FuncPtr, AnEmptyStrongPointerIsReportedOnceAndFilled) {
  CTestObject::ResetCounters();
  ScopedErrorContext context;
  CTTPtr<CTestObject> pointer;
  CTestObject* object = pointer.GetSafeFuncPtr();
  // Asserted rather than expected, because the next check indexes the first text.
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_TRUE(context.ErrorTexts()[0].ends_with(
      ":270:CTTPtr<class CTestObject,class CSPtr>::GetSafeFuncPtr"));
  EXPECT_EQ(object->StrongCount(), 1);
  EXPECT_EQ(CTestObject::s_nPostConstructs, 1);
  // The pointer now holds the default object, so a second call returns that same one and reports
  // nothing more.
  EXPECT_EQ(pointer.GetSafeFuncPtr(), object);
  EXPECT_EQ(context.ErrorTexts().size(), 1u);
}

TEST(FuncPtr, AnEmptyWeakPointerHoldsItsDefaultWeakly) {
  CTestObject::ResetCounters();
  ScopedErrorContext context;
  {
    CTTPtr<CTestObject, CWPtr> pointer;
    CTestObject* object = pointer.GetSafeFuncPtr();
    EXPECT_TRUE(context.ErrorTexts().at(0).ends_with(
        "CTTPtr<class CTestObject,class CWPtr>::GetSafeFuncPtr"));
    // No strong owner exists; the weak pointer alone keeps the default object, which is destroyed
    // when the inner scope ends.
    EXPECT_EQ(object->StrongCount(), 0);
    EXPECT_EQ(object->WeakCount(), 1);
  }
  EXPECT_EQ(CTestObject::s_nPreDestructs, 1);
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
}

TEST(FuncPtr, AClassWithoutCreatorReportsAndThrowsEveryTime) {
  ScopedErrorContext context;
  CTTPtr<CNoCreator> pointer;
  EXPECT_THROW(pointer.GetSafeFuncPtr(), CUserException);
  EXPECT_FALSE(pointer);
  // The failed call left the pointer empty, so this one goes the same way again, giving two
  // reports in total.
  EXPECT_THROW(pointer.GetSafeFuncPtr(), CUserException);
  EXPECT_EQ(context.ErrorTexts().size(), 2u);
}

TEST(FuncPtr, AHoldingPointerChangesNothing) {
  ScopedErrorContext context;
  CTTPtr<CTestObject> pointer(new CTestObject());
  pointer.GetSafeFuncPtr();
  EXPECT_EQ(pointer.Peek()->StrongCount(), 1);
  EXPECT_FALSE(context.HasError());
}

TEST(FuncPtr, MakeNewDestroysTheOldObjectBeforeMakingTheNew) {
  CTestObject::ResetCounters();
  ScopedErrorContext context;
  CTTPtr<CTestObject> pointer(new CTestObject());
  pointer.MakeNew();
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
  // Two objects existed but one post-construct is counted: MakeNew runs that step, a plain new
  // does not.
  EXPECT_EQ(CTestObject::s_nPostConstructs, 1);
  EXPECT_EQ(pointer.Peek()->StrongCount(), 1);
  CTTPtr<CTestObject> empty;
  empty.MakeNew();
  EXPECT_TRUE(empty);
  EXPECT_FALSE(context.HasError());
}

TEST(FuncPtr, AWeakPointerToADestroyedObjectCountsAsEmpty) {
  ScopedErrorContext context;
  CTTPtr<CTestObject, CWPtr> weak;
  {
    CSPtr object(new CTestObject());
    weak.Assign(object.Get());
  }
  ASSERT_EQ(weak.Get(), nullptr);
  EXPECT_EQ(weak.Peek(), nullptr);
  CTestObject* fresh = weak.GetSafeFuncPtr();
  EXPECT_EQ(fresh->IsDestroyed(), 0);
  // The fresh default was reported once, just as for a pointer that never held anything.
  EXPECT_EQ(context.ErrorTexts().size(), 1u);
}

TEST(FuncPtr, PeekNeverAnswersADestroyedObject) {
  CWPtr weak;
  {
    CSPtr object(new CTestObject());
    weak.Assign(object.Get());
  }
  // Reached weakly or strongly again, there is no test object.
  EXPECT_EQ((CTTPtr<CTestObject, CWPtr>(weak).Peek()), nullptr);
  const CTTPtr<CTestObject> relocked(weak.Lock());
  EXPECT_FALSE(relocked);
  EXPECT_EQ(relocked.Peek(), nullptr);

  // Shows that Peek answers null because of the destruction and not in general.
  CTTPtr<CTestObject> live(new CTestObject());
  EXPECT_NE(live.Peek(), nullptr);
}

TEST(FuncPtr, TheConversionHoldsOnlyAnObjectOfItsClass) {
  // The tests compare with this starting value, since the count may already be above zero.
  const uint64_t before = qv::ViolatedCheckCount();
  const CSPtr other(new CNoCreator());
  const CTTPtr<CTestObject> refused(other);
  EXPECT_FALSE(refused);
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 1);
  CTTPtr<CTestObject> assigned;
  assigned.Assign(other.Get());
  EXPECT_FALSE(assigned);
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 2);

  const CSPtr object(new CTestObject());
  const CTTPtr<CTestObject> held(object);
  EXPECT_EQ(held.Peek(), object.Get());
  // Braces are needed: with parentheses this would declare a function. An empty source is accepted
  // without counting as a violated check.
  const CTTPtr<CTestObject> empty{CSPtr()};
  EXPECT_FALSE(empty);
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 2);
}

TEST(FuncPtr, AnInterfacePointerHoldsOnlyALiveObjectOfItsInterface) {
  const CSPtr counted(new CCounted());
  const CIPtr<ICounted> held(counted);
  ASSERT_NE(held.Peek(), nullptr);
  EXPECT_EQ(held->Count(), 7);
  EXPECT_EQ(held.Get(), counted.Get());
  // The interface pointer is a strong owner too: counted and held make 2.
  EXPECT_EQ(counted->StrongCount(), 2);

  // The object lives but lacks the interface, so nothing is held, and Get is null as well as Peek.
  const CIPtr<ICounted> other(CSPtr(new CTestObject()));
  EXPECT_EQ(other.Peek(), nullptr);
  EXPECT_EQ(other.Get(), nullptr);

  CWPtr weak;
  {
    const CSPtr gone(new CCounted());
    weak.Assign(gone.Get());
  }
  const CIPtr<ICounted> fromWeak(weak.Get());
  EXPECT_EQ(fromWeak.Peek(), nullptr);
  EXPECT_EQ(fromWeak.Get(), nullptr);
}

TEST(FuncPtrDeathTest, AccessThroughAnEmptyPointerEndsTheProcess) {
  // In this style the child process runs the test from its start instead of continuing from a fork
  // in the middle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CTTPtr<CTestObject> empty;
  EXPECT_DEATH(empty->StrongCount(), "Access through an empty pointer to CTestObject");
}
