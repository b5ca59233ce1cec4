/*
 * Checks the keyed container CUnivMap, by direct calls and by method keys with parameter pairs. A
 * fixture gives every test its own map and error context, and the tests compare entries, answers,
 * announced events and error texts. Much of it concerns walks: a callback is run per entry in key
 * order and may change the map only through its answer, while direct removals are refused as long
 * as a walk token is out. The rest covers key kinds, rendering, deep copies, and the way entries
 * and class members are handed to a visitor and taken back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/ContainerTestSupport.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/Serialization.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"

namespace {

// A map with fields of its own next to its entries, needed to see how the two are kept apart when
// serialized and read back.
class CMapWithMembers : public CUnivMap {
  QV_DECLARE_CLASS(CMapWithMembers, CUnivMap)
 public:
  int64_t m_nSeverity = 0;
  int64_t m_nHidden = 0;
};

// Keys spelled like the fields above. In the tests a bare m_nSeverity is this key, while the field
// is reached through an object pointer.
const CID m_nSeverity("m_nSeverity"), m_nHidden("m_nHidden"), PR_Extra("PR_Extra");

}  // namespace

// Both members are registered, but MEMBER_NOT_STORED keeps m_nHidden out of what Serialize hands
// over.
QV_REGISTER_CLASS(CMapWithMembers)
QV_REGISTER_MEMBER(CMapWithMembers, m_nSeverity, CInt64Member, 0)
QV_REGISTER_MEMBER(CMapWithMembers, m_nHidden, CInt64Member, MEMBER_NOT_STORED)

namespace {

class UnivMap : public ::testing::Test {
 protected:
  // The keys named, each holding its position in the list as value.
  void Fill(std::initializer_list<CID> keys) {
    // Values start at 1: Fill({PR_Key, PR_Def}) stores PR_Key = 1 and PR_Def = 2, whatever order
    // the map then walks them in.
    int64_t n = 0;
    for (const CID& key : keys) map->LSet(key, ++n);
  }
  // Expects the method key as the last element of the list, behind its parameters.
  DaValueList Iterate(DaValueList in) {
    DaValueList out;
    Invoke(map.Peek(), in, out);
    return out;
  }
  // Gives an empty vector when there is no PR_Def answer or when it is not a list, so callers
  // check the size before indexing.
  std::vector<DaValue> ResultItems(const DaValueList& out) {
    auto* list = dynamic_cast<CFuncListBase*>(out.LookupByKey(PR_Def).GetPtr());
    return list ? ItemsOf(list) : std::vector<DaValue>{};
  }

  // Declared before the map, so it is constructed first and destroyed last, and is in place for as
  // long as the map exists.
  ScopedErrorContext context;
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
};

TEST_F(UnivMap, WalksInTheByteWiseKeyOrder) {
  // This is not the alphabetical order of the names: PR_Key stands before PR_Item, and the M_ and
  // EATTR_ keys follow the PR_ ones.
  const std::vector<CID> ordered{CID("PR_Def"),        CID("PR_Key"),    CID("PR_Item"),
                                 CID("PR_Value"),      CID("M_Default"), CID("EATTR_CODE"),
                                 CID("EATTR_SEVERITY")};
  std::vector<CID> shuffled = ordered;
  // The fixed seed makes a failure repeatable with the same standard library.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const CID& key : shuffled) map->LSet(key, 1);
  const std::vector<DaValue> keys = KeysOf(map.Peek());
  ASSERT_EQ(keys.size(), ordered.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].GetKey(), ordered[i]) << i;
  // Both methods answer the smallest key, which is not the one inserted first.
  EXPECT_EQ(InvokeGet(map.Peek(), M_GetFirstItem).GetKey(), CID("PR_Def"));
  EXPECT_EQ(InvokeGet(map.Peek(), M_GetAnyKey).GetKey(), CID("PR_Def"));
}

TEST_F(UnivMap, IntegerAndObjectKeysAreKeysToo) {
  CTTPtr<CUnivMap> other = MakeNewObject<CUnivMap>();
  map->LSet(5, 50);
  map->LSet(DaValue::Strong(other.Peek()), 1);
  map->LSet(DaValue::Weak(other.Peek()), 2);  // the same key as the strong reference
  // Three calls but two keys: the integer 5 and the object. The weak reference overwrote the value
  // set through the strong one, so either form now finds 2.
  EXPECT_EQ(map->GetKeyCount(), 2);
  EXPECT_EQ(map->GetMember(5).GetInt(), 50);
  EXPECT_EQ(map->GetMember(DaValue::Strong(other.Peek())).GetInt(), 2);
  EXPECT_TRUE(map->GetMember(DaValue::Weak(other.Peek())).IsInteger());
  EXPECT_FALSE(context.HasError());
}

// A null key is reported as an error and leaves the map as it was.
TEST_F(UnivMap, KeyWithoutObjectIsRefused) {
  map->LSet(NullValue, 1);
  EXPECT_EQ(map->GetKeyCount(), 0);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUnivMap::LSet"));
}

TEST_F(UnivMap, EmptyMap) {
  EXPECT_EQ(InvokeGet(map.Peek(), M_GetKeyCount).GetInt(), 0);
  // The same out list serves both calls; that works because the first one must leave it empty.
  DaValueList in{M_GetFirstItem}, out;
  Invoke(map.Peek(), in, out);
  EXPECT_TRUE(out.IsEmpty());
  DaValueList any{M_GetAnyKey};
  Invoke(map.Peek(), any, out);
  EXPECT_TRUE(out.IsEmpty());
  // With no entries the text still ends with the line break after the heading, whereas a filled
  // map has none after its last entry.
  EXPECT_EQ(RenderedText(map.Peek(), 7000), "Map(0) C_CUnivMap\n");
  EXPECT_EQ(RenderedText(map.Peek(), 0), "");
}

TEST_F(UnivMap, TextOfEntries) {
  // Inserted in reverse, to show that the text follows key order and not the order of insertion.
  map->LSet(CID("PR_Value"), 2);
  map->LSet(CID("PR_Def"), 1);
  EXPECT_EQ(RenderedText(map.Peek(), 7000), "Map(2) C_CUnivMap\n  PR_Def = 1\n  PR_Value = 2");
  CSPtr options = MakeOptions(7000);
  // Changes the break between entries to "\r\n"; the one after the heading stays "\n". The indent
  // of 3 is added to the usual 2, which makes the 5 spaces expected below.
  options->LSet(MM_rnLineBreak, 1);
  options->LSet(MM_IndentSize, 3);
  DaValueList in{PR_StreamCharacteristics, DaValue(options), M_ToString}, out;
  Invoke(map.Peek(), in, out);
  EXPECT_EQ(TextOf(out.LookupByKey(PR_Def)),
            "Map(2) C_CUnivMap\n     PR_Def = 1\r\n     PR_Value = 2");
  // Rendering must leave the caller's options unchanged, even though entries are written with a
  // deeper indent than the one passed in.
  EXPECT_EQ(options->GetMember(MM_IndentSize).GetInt(), 3);
}

TEST_F(UnivMap, NoStepMethodsForAKeyedMap) {
  for (const CID& method : {M_GetLastItem, M_GetNextItem, M_GetPrevItem}) {
    // A fresh context per method, so an error from one method cannot satisfy the check for the
    // next.
    ScopedErrorContext inner;
    DaValueList in{method}, out;
    Invoke(map.Peek(), in, out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), "General Error: "));
  }
}

TEST_F(UnivMap, IterateKeysCallsTheCallbackPerEntryWithItsParameters) {
  Fill({CID("PR_Key"), CID("PR_Def")});
  std::vector<std::string> calls;
  CTTPtr<CCallbackProbe> probe = MakeProbe([&](DaValueList& in, DaValueList& out) {
    calls.push_back(in.LookupByKey(PR_Key).GetKey().ToString() + "=" +
                    std::to_string(in.LookupByKey(PR_Value).GetInt()) +
                    (in.LookupByKey(PR_FlagLast).IsTrue() ? " last" : "") + " extra " +
                    std::to_string(in.LookupByKey(PR_Extra).GetInt()) + " named " +
                    std::to_string(in.LookupByKey(CID("PR_Named")).GetInt()));
    // Two answers under the same key in one call; both are kept as separate results.
    out.AddPair(PR_Def, in.LookupByKey(PR_Value));
    out.AddPair(PR_Def, 10 * in.LookupByKey(PR_Value).GetInt());
  });
  // PR_Extra reaches the callback unchanged. PR_FuncParamID and PR_FuncParamValue work as a pair,
  // the first naming a key and the second its value, so the callback finds 9 under PR_Named.
  const DaValueList out =
      Iterate({PR_CallbackFunc, DaValue::Strong(probe.Peek()), PR_Method, M_Visit, PR_Extra, 7,
               PR_FuncParamID, CID("PR_Named"), PR_FuncParamValue, 9, M_IterateKeys});
  // PR_Def comes first although it was filled second, hence its value 2, and only the final entry
  // carries the last flag.
  EXPECT_EQ(calls, (std::vector<std::string>{"PR_Def=2 extra 7 named 9",
                                             "PR_Key=1 last extra 7 named 9"}));
  const std::vector<DaValue> results = ResultItems(out);
  // Two entries with two answers each make 4 results, in entry order and then in answer order: 2,
  // 20, 1, 10.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].GetInt(), 2);
  EXPECT_EQ(results[1].GetInt(), 20);
  EXPECT_EQ(results[2].GetInt(), 1);
  EXPECT_EQ(results[3].GetInt(), 10);
  EXPECT_EQ(map->WalkCount(), 0);
}

TEST_F(UnivMap, IterateKeysMethodAndCallbackChecks) {
  Fill({CID("PR_Key")});
  CTTPtr<CCallbackProbe> probe = MakeProbe();
  {
    ScopedErrorContext inner;
    // The method has to be a key, so the integer 4 is refused; the next block does the same with a
    // callback that is not an object.
    Iterate({PR_CallbackFunc, DaValue::Strong(probe.Peek()), PR_Method, 4, M_IterateKeys});
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), "CUnivMap::MIterateKeys"));
  }
  {
    ScopedErrorContext inner;
    Iterate({PR_CallbackFunc, 4, M_IterateKeys});
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), "CUnivMap::MIterateKeys"));
  }
  // Both refusals come before any entry is visited, so the probe has not been called yet.
  EXPECT_EQ(probe.Peek()->m_nCalls, 0);
  Iterate({PR_CallbackFunc, DaValue::Strong(probe.Peek()), M_IterateKeys});  // "M_Default"
  EXPECT_EQ(probe.Peek()->m_nCalls, 1);
}

// Without PR_CallbackFunc the method is sent to the values themselves. PR_B holds an integer and
// is passed over without an error.
TEST_F(UnivMap, IterateKeysWithoutCallbackCallsTheObjectValues) {
  CTTPtr<CCallbackProbe> first = MakeProbe(), second = MakeProbe();
  map->LSet(CID("PR_A"), DaValue(CSPtr(first)));
  map->LSet(CID("PR_B"), 5);
  map->LSet(CID("PR_C"), DaValue(CSPtr(second)));
  Iterate({PR_Method, M_Visit, M_IterateKeys});
  EXPECT_EQ(first.Peek()->m_nCalls, 1);
  EXPECT_EQ(second.Peek()->m_nCalls, 1);
  EXPECT_FALSE(context.HasError());
}

TEST_F(UnivMap, RemovalDuringAWalkGoesOnlyThroughTheAnswer) {
  Fill({CID("PR_A"), CID("PR_B"), CID("PR_C")});
  {
    ScopedErrorContext inner;
    CTTPtr<CCallbackProbe> remover = MakeProbe([&](DaValueList& in, DaValueList&) {
      // Removes the current key directly instead of answering with PR_FlagRemove. This is refused,
      // and the walk ends with that first call, leaving all 3 keys.
      Invoke1(map.Peek(), M_RemoveKey, PR_Key, in.LookupByKey(PR_Key));
    });
    const DaValueList out =
        Iterate({PR_CallbackFunc, DaValue::Strong(remover.Peek()), M_IterateKeys});
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), "CUnivMap::LSet"));
    EXPECT_EQ(remover.Peek()->m_nCalls, 1);
    EXPECT_EQ(map->GetKeyCount(), 3);
  }
  std::vector<DaValue> removed;
  CTTPtr<CCallbackProbe> listener =
      MakeProbe([&](DaValueList& in, DaValueList&) { removed.push_back(in.LookupByKey(PR_Key)); });
  // Attached only now, so it records nothing from the refused attempt above.
  AddEventHandler(map.Peek(), M_OnRemoveKey, listener.Peek());
  // Removes PR_B and replaces the values of the other two, so a single walk carries both kinds of
  // change.
  CTTPtr<CCallbackProbe> answerer = MakeProbe([](DaValueList& in, DaValueList& out) {
    if (in.LookupByKey(PR_Key).GetKey() == CID("PR_B"))
      out.AddPair(PR_FlagRemove, 1);
    else
      out.AddPair(PR_Replacement, 100);
  });
  Iterate({PR_CallbackFunc, DaValue::Strong(answerer.Peek()), M_IterateKeys});
  EXPECT_FALSE(context.HasError());
  ASSERT_EQ(map->GetKeyCount(), 2);
  EXPECT_EQ(map->GetMember(CID("PR_A")).GetInt(), 100);
  EXPECT_EQ(map->GetMember(CID("PR_C")).GetInt(), 100);
  // Only the removal fires M_OnRemoveKey; the two replacements do not.
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].GetKey(), CID("PR_B"));
}

TEST_F(UnivMap, RemovalAnswerIsRefusedWhileAnotherWalkHoldsTheMap) {
  Fill({CID("PR_A"), CID("PR_B")});
  CWalkToken other;
  // A second open walk could be standing on the entry to be removed, so the answer is refused as
  // long as this token is out.
  map->TakeWalkToken(other);
  CTTPtr<CCallbackProbe> remover =
      MakeProbe([](DaValueList&, DaValueList& out) { out.AddPair(PR_FlagRemove, 1); });
  const DaValueList out =
      Iterate({PR_CallbackFunc, DaValue::Strong(remover.Peek()), M_IterateKeys});
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUnivMap::MIterateKeys"));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(map->GetKeyCount(), 2);
  // Gives the token back by hand. The count of 0 that follows also shows that the refused walk
  // released its own.
  EndContainerIteration(other);
  EXPECT_EQ(map->WalkCount(), 0);
}

TEST_F(UnivMap, IterateKeysStopsOnRequestAndKeepsTheSingleResult) {
  Fill({CID("PR_A"), CID("PR_B"), CID("PR_C")});
  CTTPtr<CCallbackProbe> probe = MakeProbe([](DaValueList& in, DaValueList& out) {
    // Each call overwrites the single result: 1 from PR_A, then 2 from PR_B, where the walk stops.
    // PR_C would have made it 3.
    out.AddPair(PR_SingleIterRes, in.LookupByKey(PR_Value));
    if (in.LookupByKey(PR_Key).GetKey() == CID("PR_B")) out.AddPair(PR_FlagStop, 1);
  });
  const DaValueList out = Iterate({PR_CallbackFunc, DaValue::Strong(probe.Peek()), M_IterateKeys});
  EXPECT_EQ(probe.Peek()->m_nCalls, 2);
  EXPECT_EQ(out.LookupByKey(PR_SingleIterRes).GetInt(), 2);
  // Nothing was answered under PR_Def, so no result list is returned either.
  EXPECT_EQ(out.FindByKey(PR_Def), nullptr);
}

TEST_F(UnivMap, RemoveAllKeysAnnouncesEveryKeySmallestFirst) {
  Fill({CID("PR_Value"), CID("PR_Def"), CID("PR_Key")});
  std::vector<CID> removed;
  CTTPtr<CCallbackProbe> listener = MakeProbe(
      [&](DaValueList& in, DaValueList&) { removed.push_back(in.LookupByKey(PR_Key).GetKey()); });
  AddEventHandler(map.Peek(), M_OnRemoveKey, listener.Peek());
  DaValueList removeAll{M_RemoveAllKeys};
  InvokeNoResult(map.Peek(), removeAll);
  // Filled as PR_Value, PR_Def, PR_Key but announced in key order, with one event for each key.
  EXPECT_EQ(removed, (std::vector<CID>{CID("PR_Def"), CID("PR_Key"), CID("PR_Value")}));
  EXPECT_EQ(map->GetKeyCount(), 0);
}

// Clearing the map from inside a callback is refused as a whole, so both keys remain.
TEST_F(UnivMap, RemoveAllKeysIsRefusedDuringAWalk) {
  Fill({CID("PR_A"), CID("PR_B")});
  CTTPtr<CCallbackProbe> clearer = MakeProbe([&](DaValueList&, DaValueList&) {
    DaValueList in{M_RemoveAllKeys};
    InvokeNoResult(map.Peek(), in);
  });
  Iterate({PR_CallbackFunc, DaValue::Strong(clearer.Peek()), M_IterateKeys});
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUnivMap::RemoveAllKeys"));
  EXPECT_EQ(map->GetKeyCount(), 2);
}

TEST_F(UnivMap, SettingAgainAndRemovingAbsentKeysAreAnnounced) {
  std::vector<std::string> seen;
  CTTPtr<CCallbackProbe> listener = MakeProbe([&](DaValueList& in, DaValueList&) {
    // The event's method key comes last in the parameters, which lets one listener tell the two
    // events apart.
    seen.push_back(in.Last().GetKey().ToString() + " " +
                   in.LookupByKey(PR_Key).GetKey().ToString());
  });
  AddEventHandler(map.Peek(), M_OnSetAtKey, listener.Peek());
  AddEventHandler(map.Peek(), M_OnRemoveKey, listener.Peek());
  map->LSet(CID("PR_A"), 1);
  // The same value again still counts as a set and is announced a second time.
  map->LSet(CID("PR_A"), 1);
  // Setting null means removal, and it is announced even though PR_Z was never in the map.
  map->LSet(CID("PR_Z"), NullValue);
  EXPECT_EQ(seen, (std::vector<std::string>{"M_OnSetAtKey PR_A", "M_OnSetAtKey PR_A",
                                            "M_OnRemoveKey PR_Z"}));
}

TEST_F(UnivMap, RemovalIsRefusedWhileAWalkTokenIsHeld) {
  Fill({CID("PR_A")});
  {
    // The inner block limits the token's life: the count is 1 inside and 0 after the brace, with
    // no explicit call to end the walk.
    CWalkToken walk;
    map->TakeWalkToken(walk);
    EXPECT_EQ(map->WalkCount(), 1);
    // A removal, since the value is null; with the token out it is reported and the key stays.
    map->LSet(CID("PR_A"), NullValue);
    EXPECT_EQ(map->GetKeyCount(), 1);
    EXPECT_TRUE(context.HasError());
  }
  EXPECT_EQ(map->WalkCount(), 0);
}

TEST_F(UnivMap, CopyIsDeep) {
  CTTPtr<CUnivMap> inner = MakeNewObject<CUnivMap>();
  inner->LSet(CID("PR_Inner"), 3);
  map->LSet(CID("PR_A"), DaValue(CSPtr(inner)));
  map->LSet(CID("PR_B"), 2);
  const DaValue copy = InvokeGet(map.Peek(), M_Copy);
  auto* made = dynamic_cast<CUnivMap*>(copy.GetPtr());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMember(CID("PR_B")).GetInt(), 2);
  // Must be another object than the original yet hold the same entry, since a shared inner map
  // would let a change in the copy reach the source.
  CFunc* innerCopy = made->GetMember(CID("PR_A")).GetPtr();
  EXPECT_NE(innerCopy, inner.Peek());
  EXPECT_EQ(innerCopy->GetMember(CID("PR_Inner")).GetInt(), 3);
  CTTPtr<CUnivMap> target = MakeNewObject<CUnivMap>();
  // Copying a single value is deep as well: the target gets its own object, not a reference to
  // inner.
  Invoke2(target.Peek(), M_CopyKeyFromOtherMap, PR_Key, CID("PR_K"), PR_Value,
          DaValue(CSPtr(inner)));
  EXPECT_NE(target->GetMember(CID("PR_K")).GetPtr(), inner.Peek());
  ScopedErrorContext inner2;
  // PR_Value is required; leaving it out is an error, not a copy of null.
  Invoke1(target.Peek(), M_CopyKeyFromOtherMap, PR_Key, CID("PR_K"));
  EXPECT_TRUE(HasErrorText(inner2.ErrorTexts(), "PR_Value parameter is not supplied"));
}

TEST_F(UnivMap, SerializeHandsEntriesThenStoredMembers) {
  CTTPtr<CMapWithMembers> derived = MakeNewObject<CMapWithMembers>();
  derived->LSet(CID("PR_B"), 2);
  derived->LSet(CID("PR_A"), 1);
  derived.Peek()->m_nSeverity = 7000;
  derived.Peek()->m_nHidden = 1;
  CRecordingVisitor visitor;
  EXPECT_EQ(derived->Serialize(visitor), 1);
  // Two entries in key order, then one more item for the class members, which comes last.
  ASSERT_EQ(visitor.keys.size(), 3u);
  EXPECT_EQ(visitor.keys[0].GetKey(), CID("PR_A"));
  // Entries name the map as their owner, while the members item has none; a visitor can tell them
  // apart by that or by the key.
  EXPECT_EQ(visitor.owners[0], derived.Peek());
  EXPECT_EQ(visitor.keys[2].GetKey(), KEY_CONTAINER_MEMBERS);
  EXPECT_EQ(visitor.owners[2], nullptr);
  // The stored members travel together as one map, keyed by member name. The hidden one is missing
  // from it altogether, not present with a default value.
  auto* members = dynamic_cast<CUnivMap*>(visitor.values[2].GetPtr());
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->GetMember(m_nSeverity).GetInt(), 7000);
  EXPECT_EQ(members->Lookup(m_nHidden), nullptr);
  // Pins the exact text of the key that marks the members item, so that changing the constant
  // fails here.
  EXPECT_EQ(KEY_CONTAINER_MEMBERS.ToString(), "6C712EECF4F442FEBCFBD2F90BC49792");
}

TEST_F(UnivMap, DeserializeChildrenTakesEntriesAndMembers) {
  CTTPtr<CMapWithMembers> derived = MakeNewObject<CMapWithMembers>();
  CNoReadingContext reading;
  EXPECT_EQ(derived->DeserializeChildren(reading, 5, CID("PR_A")), 1);
  EXPECT_EQ(derived->GetMember(CID("PR_A")).GetInt(), 5);
  CTTPtr<CUnivMap> members = MakeNewObject<CUnivMap>();
  members->LSet(m_nSeverity, 8000);
  // A name the class does not have is skipped: the call still returns 1, reports nothing and sets
  // the known member.
  members->LSet(CID("m_nUnknown"), 1);
  EXPECT_EQ(derived->DeserializeChildren(reading, DaValue(CSPtr(members)), KEY_CONTAINER_MEMBERS),
            1);
  EXPECT_EQ(derived.Peek()->m_nSeverity, 8000);
  EXPECT_FALSE(context.HasError());
  {
    ScopedErrorContext inner;
    // Under the members key only a map will do, so a plain integer gives 0 and an error.
    EXPECT_EQ(derived->DeserializeChildren(reading, 3, KEY_CONTAINER_MEMBERS), 0);
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), "CUnivMap::DeserializeChildren"));
  }
  {
    ScopedErrorContext inner;
    // Member names have to be keys. One integer key makes the call return 0, even though valid
    // names stand beside it.
    members->LSet(4, 4);
    EXPECT_EQ(derived->DeserializeChildren(reading, DaValue(CSPtr(members)), KEY_CONTAINER_MEMBERS),
              0);
  }
}

}  // namespace
