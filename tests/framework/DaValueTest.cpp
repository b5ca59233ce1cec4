/*
 * Checks DaValue as a variant that holds plain data, keys, strong or weak object references, or
 * COM interfaces. The tests watch the reference counts of the objects behind the values, so each
 * copy, overwrite, conversion and destruction must add or release exactly the reference its kind
 * calls for. Scopes are used on purpose: the counts are read again after the values inside have
 * been destroyed.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "framework/core/DaValue.h"

TEST(DaValue, NullnessTruthAndKinds) {
  CSPtr object(new CTestObject());
  struct Case {
    DaValue value;
    bool notNull, isTrue, isObject, isKey;
  } cases[] = {
      {DaValue(), false, false, false, false},
      {DaValue(CWPtr()), false, false, false, false},
      {DaValue(0), true, false, false, false},
      {DaValue(1), true, true, false, false},
      {DaValue(2), true, false, false, false},
      {DaValue(true), true, true, false, false},
      {DaValue(CID("PR_Def")), true, false, false, true},
      {DaValue(CID("")), true, false, false, false},  // the empty name is plain data
      {DaValue(object), true, false, true, false},
      {DaValue(CWPtr(object.Get())), true, false, true, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Being non-null and being true are separate: 0 and 2 are both non-null, yet neither is true,
    // while 1 is.
    EXPECT_EQ(c.value.IsNotNull(), c.notNull) << i;
    EXPECT_EQ(c.value.IsTrue(), c.isTrue) << i;
    EXPECT_EQ(c.value.IsObject(), c.isObject) << i;
    EXPECT_EQ(c.value.IsKey(), c.isKey) << i;
  }
  EXPECT_EQ(DaValue(CID("")).Type(), 0u);
}

TEST(DaValue, EqualityOfReferences) {
  CSPtr object(new CTestObject());
  CSPtr other(new CTestObject());
  EXPECT_EQ(DaValue(object), DaValue(CWPtr(object.Get())));
  EXPECT_FALSE(DaValue(object) == DaValue(other));
  // Both sides count as null, but an empty value and a null weak reference still differ in kind.
  EXPECT_FALSE(DaValue() == DaValue(CWPtr()));
  EXPECT_EQ(DaValue(), DaValue());
  EXPECT_TRUE(DaValue(CID("A")).IsKeyEqual(DaValue(CID("A"))));
  // Equal integers are not enough here: IsKeyEqual wants keys on both sides.
  EXPECT_FALSE(DaValue(5).IsKeyEqual(DaValue(5)));
}

TEST(DaValue, CopiesAndReleasesReferencesByKind) {
  CSPtr object(new CTestObject());
  {
    DaValue strong(object);
    EXPECT_EQ(object->StrongCount(), 2);
    DaValue weak = DaValue::Weak(object.Get());
    EXPECT_EQ(object->WeakCount(), 1);
    DaValue copy = strong;
    EXPECT_EQ(object->StrongCount(), 3);
    copy = 7;  // overwriting releases the old payload
    EXPECT_EQ(object->StrongCount(), 2);
    strong.MakeWeak();
    EXPECT_TRUE(strong.IsWeak());
    // MakeWeak trades one count for the other: strong goes from 2 to 1, weak from 1 to 2.
    EXPECT_EQ(object->StrongCount(), 1);
    EXPECT_EQ(object->WeakCount(), 2);
    EXPECT_EQ(weak.GetSPtr().Get(), object.Get());
  }
  EXPECT_EQ(object->StrongCount(), 1);
  EXPECT_EQ(object->WeakCount(), 0);
}

TEST(DaValue, MakeWeakOnTheLastStrongReferenceLeavesANullWeakValue) {
  DaValue value = DaValue::Strong(new CTestObject());
  value.MakeWeak();
  EXPECT_EQ(value.Type(), DaValue::kWeak);
  // The type stays kWeak although the object is gone, so IsWeak needs a live target and Type does
  // not.
  EXPECT_FALSE(value.IsWeak());
  EXPECT_EQ(value.GetPtr(), nullptr);
}

namespace {
class CountingCom final : public qv::IComUnknown {
 public:
  // Starts at 1 for the test's own hold. The object lives on the stack, so Release just counts and
  // must not delete.
  uint32_t refs = 1;
  qv::HRESULT QueryInterface(const qv::InterfaceId&, void**) override { return qv::E_NOINTERFACE; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
};
}  // namespace

TEST(DaValue, ComValuesAddAndReleaseTheirInterface) {
  CountingCom com;
  {
    DaValue value(&com);
    DaValue copy = value;
    EXPECT_EQ(com.refs, 3u);
    EXPECT_TRUE(copy.IsCom());
  }
  EXPECT_EQ(com.refs, 1u);
}
