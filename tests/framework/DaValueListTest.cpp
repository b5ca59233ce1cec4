/*
 * Pins down how DaValueList works as a flat argument list: key and value pairs from the head, with
 * a method key as an optional last entry. Lookups step over whole pairs, so the trailing method
 * key is not matched as the key of a pair. The tests build small lists and read them back through
 * the same lookups. Where a violated check matters, they compare qv::ViolatedCheckCount before and
 * after the call, since that count runs on from earlier calls.
 */
#include <gtest/gtest.h>

#include "framework/core/DaValueList.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"

namespace {
const CID K_A("PR_A"), K_B("PR_B"), M_Test("M_Test");
}

TEST(DaValueList, LookupsWalkPairsFromTheHead) {
  DaValueList in{K_A, 1, K_B, 2, K_A, 3, M_Test};
  EXPECT_EQ(in.GetByKey(K_A).GetInt(), 1);
  EXPECT_EQ(in.GetByKey(K_B).GetInt(), 2);
  EXPECT_FALSE(in.GetByKey(PR_Def).IsNotNull());
  DaValueList all;
  in.GetAllByKey(K_A, all);
  ASSERT_EQ(all.Count(), 2u);
  EXPECT_EQ(all[1].GetInt(), 3);

  // Only the method key: it is never read as a key of a pair.
  DaValueList methodOnly{M_Test};
  const uint64_t checks = qv::ViolatedCheckCount();
  EXPECT_FALSE(methodOnly.GetByKey(M_Test).IsNotNull());
  EXPECT_EQ(qv::ViolatedCheckCount(), checks);
}

TEST(DaValueList, MalformedAndEmptyListsTakeTheAssertionPath) {
  const uint64_t checks = qv::ViolatedCheckCount();
  DaValueList malformed{5, 6, K_A, 7};
  // The walk meets 5 where a key must stand and gives up there, so the K_A pair behind it is not
  // reached and one check is counted.
  EXPECT_FALSE(malformed.GetByKey(K_A).IsNotNull());
  EXPECT_EQ(qv::ViolatedCheckCount(), checks + 1);
  DaValueList empty;
  EXPECT_FALSE(empty.GetByKey(K_A).IsNotNull());
  EXPECT_FALSE(empty.LookupByKey(K_A).IsNotNull());
  // The two lookups on the empty list add one violated check between them, not two.
  EXPECT_EQ(qv::ViolatedCheckCount(), checks + 2);
}

TEST(DaValueList, SetDefAppendsOrChangesTheFirstPair) {
  DaValueList out;
  out.SetDef(1);
  ASSERT_EQ(out.Count(), 2u);
  out.AddPair(PR_Def, 2);
  out.SetDef(9);
  DaValueList defs;
  out.GetAllDefs(defs);
  ASSERT_EQ(defs.Count(), 2u);
  // SetDef overwrote the first PR_Def pair, 1 to 9, and left the second at 2.
  EXPECT_EQ(defs[0].GetInt(), 9);
  EXPECT_EQ(defs[1].GetInt(), 2);
}

TEST(DaValueList, InsertsPairsBeforeTheMethodKey) {
  DaValueList in{M_Test};
  in.InsertPairBeforeMethod(K_A, 1);
  in.InsertPairBeforeMethod(K_B, 2);
  ASSERT_EQ(in.Count(), 5u);
  EXPECT_EQ(in.Last().GetKey(), M_Test);
  EXPECT_EQ(in.GetByKey(K_B).GetInt(), 2);
}

TEST(DaValueList, ParameterIdListsRoundTrip) {
  DaValueList source{K_A, 1, K_B, 2};
  DaValueList packed{M_Test};
  packed.ParamsToIDLists(source);
  // Each source pair becomes two pairs, one for its key and one for its value: 2 * 4 entries plus
  // M_Test make 9.
  EXPECT_EQ(packed.Count(), 9u);

  DaValueList unpacked{M_Test};
  unpacked.ParamsFromIDLists(packed);
  EXPECT_EQ(unpacked.GetByKey(K_A).GetInt(), 1);
  EXPECT_EQ(unpacked.GetByKey(K_B).GetInt(), 2);

  // Keys run out: the last key is used again; no keys: "PR_Def".
  DaValueList fewKeys{PR_FuncParamID, K_A, PR_FuncParamValue, 1, PR_FuncParamValue, 2};
  DaValueList reused{M_Test};
  reused.ParamsFromIDLists(fewKeys);
  DaValueList underA;
  reused.GetAllByKey(K_A, underA);
  EXPECT_EQ(underA.Count(), 2u);
  DaValueList noKeys{PR_FuncParamValue, 5};
  DaValueList defs{M_Test};
  defs.ParamsFromIDLists(noKeys);
  EXPECT_EQ(defs.GetByKey(PR_Def).GetInt(), 5);
}

TEST(DaValueList, AddPairsNotInSkipsExcludedKeys) {
  DaValueList source{K_A, 1, K_B, 2};
  DaValueList target{M_Test};
  source.AddPairsNotIn(target, DaValueList{K_A});
  // K_A is skipped, so the target holds M_Test and the K_B pair.
  ASSERT_EQ(target.Count(), 3u);
  EXPECT_EQ(target.GetByKey(K_B).GetInt(), 2);
}

TEST(DaValueList, GrowsPastItsInlineStorage) {
  DaValueList list;
  for (int i = 0; i < 100; ++i) list.AddPair(CID("PR_" + std::to_string(i)), i);
  EXPECT_EQ(list.GetByKey(CID("PR_77")).GetInt(), 77);
  DaValueList copy = list;
  EXPECT_EQ(copy.Count(), 200u);
}
