/*
 * Exercises method dispatch from a key in the input list to a registered handler, and the error
 * trail left when a call fails. A three-level class chain gives the handlers: a lookup starts at
 * the object's own class and goes on to its bases. Failures are recorded in the current
 * ScopedErrorContext, which each test that can fail opens first, and a pending error there makes
 * later calls return without running a handler. Input and output travel in DaValueList objects,
 * with the method key last in the input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TestObjects.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"

namespace {

const CID M_Who("M_Who"), M_Fail("M_Fail"), M_Throw("M_Throw"), M_Odd("M_Odd"),
    M_Nested("M_Nested");
const CID PR_Target("PR_Target");

// Root of the chain. Its handlers answer with values that no other class here uses, 1 and 100, so
// a result shows which handler ran.
class CDispatchBase : public CStdFunc {
  QV_DECLARE_CLASS(CDispatchBase, CStdFunc)
 public:
  void MWho(DaValueList&, DaValueList& out) { out.SetDef(1); }
  void MDefault(DaValueList&, DaValueList& out) { out.SetDef(100); }
  void MFail(DaValueList&, DaValueList&) {
    AddGeneralError("General Error: test:1:CDispatchBase:MFail");
  }
};

// Has no handlers and is not registered below. It proves that the lookup passes through a class
// that adds nothing, and that such a class can't be created by key.
class CDispatchMiddle : public CDispatchBase {
  QV_DECLARE_CLASS(CDispatchMiddle, CDispatchBase)
};

class CDispatchLeaf : public CDispatchMiddle {
  QV_DECLARE_CLASS(CDispatchLeaf, CDispatchMiddle)
 public:
  // Counts runs of MWho, so a test can tell a skipped call from one that ran and gave no result.
  int m_nCalls = 0;
  void MWho(DaValueList&, DaValueList& out) {
    ++m_nCalls;
    out.SetDef(3);
  }
  void MThrow(DaValueList&, DaValueList&) { throw std::runtime_error("boom"); }
  // Leaves three entries, a pair and a lone 2, which breaks the rule that an output list is made
  // of pairs.
  void MOdd(DaValueList&, DaValueList& out) {
    out.AddPair(PR_Def, 1);
    out.Add(2);
  }
  // Calls M_Nested on PR_Target, or fails when there is none.
  void MNested(DaValueList& in, DaValueList&) {
    // InvokeGet passes no PR_Target on, so the nesting ends after one hop: the target finds none
    // and calls M_Fail on itself.
    CSPtr target = in.GetByKey(PR_Target).GetSPtr();
    if (target)
      InvokeGet(target.Get(), M_Nested);
    else
      InvokeGet(this, M_Fail);
  }
};

}  // namespace

// Registration ties a name to both the key and the handler: Who stands for M_Who and MWho.
// CDispatchMiddle is left out on purpose.
QV_REGISTER_CLASS(CDispatchBase)
QV_REGISTER_CLASS(CDispatchLeaf)
QV_REGISTER_METHOD(CDispatchBase, Who)
QV_REGISTER_METHOD(CDispatchBase, Default)
QV_REGISTER_METHOD(CDispatchBase, Fail)
QV_REGISTER_METHOD(CDispatchLeaf, Who)
QV_REGISTER_METHOD(CDispatchLeaf, Throw)
QV_REGISTER_METHOD(CDispatchLeaf, Odd)
QV_REGISTER_METHOD(CDispatchLeaf, Nested)

TEST(Dispatch, CreatesRegisteredClassesByKey) {
  CSPtr leaf = CreateObjectByClassKey(CID("C_CDispatchLeaf"));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->GetClassKey(), CID("C_CDispatchLeaf"));
  // The caller's pointer is the one owner; creation keeps no reference of its own.
  EXPECT_EQ(leaf->StrongCount(), 1);
  EXPECT_FALSE(CreateObjectByClassKey(NullCID));
  EXPECT_FALSE(CreateObjectByClassKey(CID("C_CDispatchMiddle")));  // no creator
}

TEST(Dispatch, FindsHandlersThroughTheBaseMapChain) {
  ScopedErrorContext context;
  CSPtr leaf = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  CSPtr base = CreateObjectByClassKey(CDispatchBase::ClassKey());
  EXPECT_EQ(InvokeGet(leaf.Get(), M_Who).GetInt(), 3);  // the class's own registration wins
  EXPECT_EQ(InvokeGet(base.Get(), M_Who).GetInt(), 1);
  DaValueList empty, out;
  Invoke(leaf, empty, out);  // an empty input list calls M_Default
  // 100 comes from CDispatchBase, two levels up, since neither class below it registers Default.
  EXPECT_EQ(out.GetByKey(PR_Def).GetInt(), 100);
  EXPECT_FALSE(context.HasError());
}

TEST(Dispatch, UnknownMethodsReportMethodNotFoundWithTheTrail) {
  struct Case {
    // The second list has an odd length but ends in the plain number 7, so there is no method key
    // and the trail records NullCID.
    DaValueList in;
    CID method;
  } cases[] = {{DaValueList{CID("M_Nope")}, CID("M_Nope")}, {DaValueList{PR_Def, 1, 7}, NullCID}};
  for (auto& c : cases) {
    ScopedErrorContext context;
    CSPtr leaf = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
    DaValueList out;
    Invoke(leaf, c.in, out);
    ASSERT_TRUE(context.HasError());
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Method not found"});
    const auto items = context.Items();
    // Two items, the failure and its trail, though ErrorTexts yields a single text: the trail item
    // adds none.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].GetByKey(EATTR_CLASS_ID).GetKey(), CDispatchLeaf::ClassKey());
    EXPECT_EQ(items[1].GetByKey(EATTR_METHOD_ID).GetKey(), c.method);
  }
}

TEST(Dispatch, APendingErrorGatesLaterCallsAndEveryLevelAddsItsTrail) {
  ScopedErrorContext context;
  CSPtr inner = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  CSPtr middle = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  CSPtr outer = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  // middle -> inner -> M_Fail on inner: three dispatch levels deep.
  DaValueList middleIn{PR_Target, inner, M_Nested};
  DaValueList out;
  Invoke(middle, middleIn, out);
  const std::vector<DaValueList> items = context.Items();
  const size_t itemsAfterFailure = items.size();
  // The failure, then M_Fail, M_Nested on inner, M_Nested on middle: innermost first.
  ASSERT_EQ(itemsAfterFailure, 4u);
  EXPECT_EQ(items[0].GetByKey(EATTR_SEVERITY).GetInt(), 9000);
  // The failure item itself carries no method; class and method come from the items that the
  // dispatch levels add behind it.
  EXPECT_FALSE(items[0].FindByKey(EATTR_METHOD_ID));
  const CID trail[] = {M_Fail, M_Nested, M_Nested};
  for (size_t level = 0; level < 3; ++level) {
    // Four entries are two pairs: the class and the method of that level.
    EXPECT_EQ(items[level + 1].Count(), 4u);
    EXPECT_EQ(items[level + 1].GetByKey(EATTR_CLASS_ID).GetKey(), CDispatchLeaf::ClassKey());
    EXPECT_EQ(items[level + 1].GetByKey(EATTR_METHOD_ID).GetKey(), trail[level]);
  }

  auto* leaf = static_cast<CDispatchLeaf*>(outer.Get());
  // The error from the nested call is still pending in this context, so M_Who is skipped even on
  // an object that took no part in the failure. The item count below shows that a skipped call
  // adds no trail either.
  EXPECT_FALSE(InvokeGet(outer.Get(), M_Who).IsNotNull());
  EXPECT_EQ(leaf->m_nCalls, 0);
  EXPECT_EQ(context.Items().size(), itemsAfterFailure);
}

TEST(Dispatch, AnOddOutputListIsAViolatedCheckWithoutTrail) {
  ScopedErrorContext context;
  CSPtr leaf = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  const uint64_t checks = qv::ViolatedCheckCount();
  DaValueList in{M_Odd}, out;
  Invoke(leaf, in, out);
  // The odd list is reported through the check counter and not as an error, so the context stays
  // empty and later calls would not be gated.
  EXPECT_EQ(qv::ViolatedCheckCount(), checks + 1);
  EXPECT_FALSE(context.HasError());
}

TEST(Dispatch, InvokeOnNullRecordsNoThisFunc) {
  ScopedErrorContext context;
  // The output starts with a pair in it to show that a call on null still clears the list.
  DaValueList in{M_Who}, out{PR_Def, 5};
  Invoke(static_cast<CFunc*>(nullptr), in, out);
  EXPECT_TRUE(out.IsEmpty());
  ASSERT_EQ(context.Items().size(), 1u);
  EXPECT_EQ(context.Items()[0].GetByKey(EATTR_CODE).GetKey(), E_NO_THIS_FUNC);
  EXPECT_EQ(context.Items()[0].GetByKey(EATTR_SEVERITY).GetInt(), 9000);
}

TEST(Dispatch, AnExceptionInAHandlerBecomesAnErrorAndTheProgramGoesOn) {
  CSPtr leaf = CreateObjectByClassKey(CDispatchLeaf::ClassKey());
  {
    ScopedErrorContext context;
    DaValueList in{M_Throw}, out;
    Invoke(leaf, in, out);
    ASSERT_TRUE(context.HasError());
    EXPECT_EQ(context.Items()[0].GetByKey(EATTR_CODE).GetKey(), E_UNHANDLED_EXCEPTION);
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Function Call Error"});
    // A count of 2 here would mean that the exception had skipped the release of the reference
    // held during the call.
    EXPECT_EQ(leaf->StrongCount(), 1);  // Invoke's own reference was dropped
  }
  // The failed call's context ended with the block above and took its error along, so this call on
  // the same object runs again.
  ScopedErrorContext fresh;
  EXPECT_EQ(InvokeGet(leaf.Get(), M_Who).GetInt(), 3);
}
