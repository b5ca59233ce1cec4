/*
 * Tests the generic methods that CStdFunc gives its subclasses: rendering, copying, keyed access
 * and the map of members. CGenericSample carries one integer, one strong and one weak member, so
 * each kind can be seen in the results. Calls go through Call, which keeps a method that returned
 * null apart from one that returned nothing, a difference that NoResult tests for.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/ContainerTestSupport.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"

namespace {

class CGenericSample : public CStdFunc {
  QV_DECLARE_CLASS(CGenericSample, CStdFunc)
 public:
  int64_t m_nCount = 0;
  CSPtr m_pChild;
  CWPtr m_wpPeer;
};

// A class the factory does not know.
class CUnregisteredSample : public CStdFunc {};

// Keys with the same names as the fields. In the tests below m_nCount means this key, not the
// field.
const CID m_nCount("m_nCount"), m_pChild("m_pChild"), m_wpPeer("m_wpPeer");

}  // namespace

QV_REGISTER_CLASS(CGenericSample)
QV_REGISTER_MEMBER(CGenericSample, m_nCount, CInt64Member, 0)
QV_REGISTER_MEMBER(CGenericSample, m_pChild, CStrongMember, 0)
QV_REGISTER_MEMBER(CGenericSample, m_wpPeer, CWeakMember, 0)

namespace {

CTTPtr<CGenericSample> MakeSample() { return MakeNewObject<CGenericSample>(); }

// The method key stands last in the list, after any pairs of names and values, and the answer is
// looked up under PR_Def. A null answer is a real result, so a missing one needs a marker of its
// own.
DaValue Call(CFunc* object, DaValueList in) {
  DaValueList out;
  Invoke(object, in, out);
  const DaValue* result = out.FindByKey(PR_Def);
  return result ? *result
                : DaValue::Weak(nullptr);  // "no result" marker: a weak value without object
}

// A null result such as NullValue has the strong type, so it does not match the weak marker.
bool NoResult(const DaValue& result) {
  return result.Type() == DaValue::kWeak && !result.IsObject();
}

}  // namespace

TEST(GenericMethods, ToStringNeedsItsOptions) {
  ScopedErrorContext context;
  CTTPtr<CGenericSample> sample = MakeSample();
  EXPECT_TRUE(NoResult(Call(sample.Peek(), {M_ToString})));
  EXPECT_TRUE(
      HasErrorText(context.ErrorTexts(), "PR_StreamCharacteristics parameter is not supplied"));
}

TEST(GenericMethods, ToStringPrefixesTheClassKeyAboveShortCompleteness) {
  struct Case {
    int64_t completeness;
    bool prefixed;
  };
  // The prefix starts just above 3000, hence the pair 3000 and 3001. 0 stands for the default,
  // which lies on the prefixed side.
  const Case cases[] = {{3000, false}, {3001, true}, {0, true}, {5000, true}, {7000, true}};
  CTTPtr<CGenericSample> sample = MakeSample();
  for (const Case& c : cases) {
    ScopedErrorContext context;
    const std::string text = RenderedText(sample.Peek(), c.completeness);
    EXPECT_EQ(text.starts_with("C_CGenericSample"), c.prefixed) << c.completeness << ": " << text;
    EXPECT_FALSE(context.HasError());
  }
}

TEST(GenericMethods, ToStringOfAnObjectWithoutMembersShowsItsAddress) {
  CTTPtr<CGenericSample> sample = MakeSample();
  sample->LSet(m_nCount, 0);
  // An integer 0 is a member value: the members map renders.
  EXPECT_NE(RenderedText(sample.Peek(), 3000), "");
  // Without members there is no map to print, so the text falls back to the class name and the
  // address in hex.
  CSPtr plain(new CStdFunc());
  EXPECT_TRUE(
      std::regex_match(RenderedText(plain.Get(), 3000), std::regex("CStdFunc\\(0x[0-9a-f]+\\)")));
}

TEST(GenericMethods, ToStringRendersTheMembersMap) {
  CTTPtr<CGenericSample> sample = MakeSample();
  sample->LSet(m_nCount, 12);
  // The map counts 1 because the unset child and peer are left out. The class key runs straight
  // into the map's own text, with no separator between them.
  EXPECT_EQ(RenderedText(sample.Peek(), 7000),
            "C_CGenericSampleMap(1) C_CUnivMap\n  m_nCount = 12");
}

TEST(GenericMethods, CopyMakesADistinctObjectWithCopiedMembers) {
  CTTPtr<CGenericSample> sample = MakeSample();
  CTTPtr<CGenericSample> child = MakeSample();
  CTTPtr<CGenericSample> peer = MakeSample();
  child->LSet(m_nCount, 2);
  sample->LSet(m_nCount, 1);
  sample->LSet(m_pChild, DaValue(CSPtr(child)));
  sample->LSet(m_wpPeer, DaValue::Weak(peer.Peek()));
  // The strong child is copied along, so the copy gets a child of its own with the value 2, while
  // the weak peer is shared with the original.
  const DaValue copy = Call(sample.Peek(), {M_Copy});
  ASSERT_TRUE(copy.IsStrong());
  // Borrowed from copy, which has to stay in scope while made is used.
  CFunc* made = copy.GetPtr();
  EXPECT_NE(made, sample.Peek());
  EXPECT_EQ(made->GetClassKey(), CGenericSample::ClassKey());
  EXPECT_EQ(made->GetMember(m_nCount).GetInt(), 1);
  CFunc* childCopy = made->GetMember(m_pChild).GetPtr();
  EXPECT_NE(childCopy, child.Peek());
  EXPECT_EQ(childCopy->GetMember(m_nCount).GetInt(), 2);
  EXPECT_EQ(made->GetMember(m_wpPeer).GetPtr(), peer.Peek());
}

TEST(GenericMethods, CopyOfAClassWithoutKeyReportsAndGivesNothing) {
  ScopedErrorContext context;
  CSPtr plain(new CUnregisteredSample());
  EXPECT_TRUE(NoResult(Call(plain.Get(), {M_Copy})));
  // Two reports for one failure: the creation of the new object fails first, and the copy method
  // then adds its own.
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CStdFunc::CreateSameClass"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CStdFunc::MCopy"));
}

TEST(GenericMethods, CopyOfAMapThatHoldsItselfEnds) {
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  // Following this strong entry naively would copy the map without end. The copy has to recognise
  // the map it is already copying and point to the new one.
  map->LSet(PR_Def, DaValue(CSPtr(map)));
  map->LSet(PR_Key, 4);
  const DaValue copy = Call(map.Peek(), {M_Copy});
  ASSERT_TRUE(copy.IsStrong());
  auto* made = static_cast<CUnivMap*>(copy.GetPtr());
  EXPECT_NE(made, map.Peek());
  EXPECT_EQ(made->GetMember(PR_Def).GetPtr(), made);  // the copy holds itself, as the original does
  EXPECT_EQ(made->GetMember(PR_Key).GetInt(), 4);
  // Both cycles are broken by hand so the objects go.
  made->LSet(PR_Def, NullValue);
  map->LSet(PR_Def, NullValue);
}

TEST(GenericMethods, KeyedAccess) {
  CTTPtr<CGenericSample> sample = MakeSample();
  CTTPtr<CGenericSample> child = MakeSample();
  Call(sample.Peek(), {PR_Key, m_nCount, PR_Value, 8, M_SetAtKey});
  EXPECT_EQ(Call(sample.Peek(), {PR_Key, m_nCount, M_GetAtKey}).GetInt(), 8);
  // An unknown key is no error: the method answers, and its answer is null.
  const DaValue missing = Call(sample.Peek(), {PR_Key, CID("m_nNothing"), M_GetAtKey});
  EXPECT_FALSE(NoResult(missing));
  EXPECT_FALSE(missing.IsNotNull());
  Call(sample.Peek(), {PR_Key, m_nCount, M_RemoveKey});
  // Removing a member's key resets the member instead of taking it away: the integer becomes 0,
  // and the strong member below becomes null.
  EXPECT_TRUE(sample->GetMember(m_nCount).IsInteger());
  EXPECT_EQ(sample->GetMember(m_nCount).GetInt(), 0);
  sample->LSet(m_pChild, DaValue(CSPtr(child)));
  Call(sample.Peek(), {PR_Key, m_pChild, M_RemoveKey});
  EXPECT_FALSE(sample->GetMember(m_pChild).IsNotNull());
  sample->LSet(m_pChild, DaValue(CSPtr(child)));
  // Without PR_Value the call sets null, the same end as M_RemoveKey.
  Call(sample.Peek(), {PR_Key, m_pChild, M_SetAtKey});
  EXPECT_FALSE(sample->GetMember(m_pChild).IsNotNull());
}

TEST(GenericMethods, KeyedAccessNeedsItsKey) {
  for (const CID& method : {M_SetAtKey, M_GetAtKey, M_RemoveKey}) {
    ScopedErrorContext context;
    CTTPtr<CGenericSample> sample = MakeSample();
    // A key that is present but null counts as not supplied.
    EXPECT_TRUE(NoResult(Call(sample.Peek(), {PR_Key, NullValue, method})));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "PR_Key parameter is not supplied"));
  }
}

TEST(GenericMethods, MapOfMembersIsNullWithoutMembers) {
  CTTPtr<CGenericSample> sample = MakeSample();
  sample->LSet(m_nCount, 3);
  EXPECT_TRUE(Call(sample.Peek(), {M_ToMapOfMembers}).IsObject());
  CSPtr plain(new CStdFunc());
  const DaValue none = Call(plain.Get(), {M_ToMapOfMembers});
  // The method does answer, with null, rather than with an empty map or with nothing.
  EXPECT_FALSE(NoResult(none));
  EXPECT_FALSE(none.IsNotNull());
}

TEST(GenericMethods, SharedConstants) {
  EXPECT_FALSE(NullSPtr);
  EXPECT_EQ(NullValue.Type(), DaValue::kStrong);
  EXPECT_FALSE(NullValue.IsNotNull());
  EXPECT_TRUE(FalseValue.IsInteger() && FalseValue.GetInt() == 0);
  // A false value is an integer 0 and not null, so IsNotNull asks whether there is a value, not
  // whether it is true.
  EXPECT_TRUE(FalseValue.IsNotNull());
  EXPECT_TRUE(TrueValue.IsTrue());
}
