/*
 * Checks the map of global objects kept under a key, and the ids given to objects. An entry is
 * absent, an object, or a marker left by dropping it; the marker keeps GetGlobalObject from
 * creating the object again until a null value is set.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"

namespace {

const CID kKey = CTestObject::ClassKey();

class GlobalObjectMap : public testing::Test {
 protected:
  void SetUp() override { CTestObject::ResetCounters(); }
  // Setting a null value removes an object and a marker alike, so the next test starts without an
  // entry.
  void TearDown() override { SetGlobalObject(kKey, DaValue()); }
};

TEST_F(GlobalObjectMap, CreatesOnceAndADroppedEntryIsNeverCreatedAgain) {
  const DaValue first = GetGlobalObject(kKey, kKey);
  ASSERT_TRUE(first.IsStrong());
  EXPECT_EQ(GetGlobalObject(kKey, kKey).GetPtr(), first.GetPtr());
  EXPECT_EQ(CTestObject::s_nPostConstructs, 1);

  DropGlobalObject(kKey);
  EXPECT_EQ(CTestObject::s_nDestructions, 0);  // `first` still holds it
  // The marker is a value holding the null key, and both ways of asking return it.
  for (const DaValue& marker : {GetGlobalObject(kKey, kKey), LookupGlobalObject(kKey)}) {
    EXPECT_TRUE(marker.IsKey());
    EXPECT_EQ(marker.GetKey(), NullCID);
  }
  EXPECT_EQ(CTestObject::s_nPostConstructs, 1);
  DropGlobalObject(kKey);  // the marker stays a marker
  EXPECT_EQ(LookupGlobalObject(kKey).GetKey(), NullCID);

  SetGlobalObject(kKey, DaValue());  // removes the marker
  EXPECT_FALSE(LookupGlobalObject(kKey).IsNotNull());
  const DaValue second = GetGlobalObject(kKey, kKey);
  ASSERT_TRUE(second.IsStrong());
  // The comparison is reliable because first still holds the old object, so its address cannot
  // have been reused.
  EXPECT_NE(second.GetPtr(), first.GetPtr());
}

TEST_F(GlobalObjectMap, LooksOnlyForTheNullClassKeyAndNothingDuringATeardown) {
  // With a null class key the map is only searched, so nothing is created.
  EXPECT_FALSE(GetGlobalObject(kKey, NullCID).IsNotNull());
  EXPECT_FALSE(GetGlobalObject(CID("C_CNoSuchClass"), CID("C_CNoSuchClass")).IsNotNull());
  const DaValue held = GetGlobalObject(kKey, kKey);
  CThreadGlobals& globals = CThreadGlobals::Instance();
  globals.EnterTeardown();
  globals.EnterTeardown();
  globals.LeaveTeardown();
  // Teardowns nest: two entered and one left still leaves one, which hides even an existing entry.
  EXPECT_FALSE(GetGlobalObject(kKey, kKey).IsNotNull());
  globals.LeaveTeardown();
  EXPECT_EQ(GetGlobalObject(kKey, kKey).GetPtr(), held.GetPtr());
}

TEST_F(GlobalObjectMap, ReplacingAnEntryReleasesTheOldObjectOnce) {
  SetGlobalObject(kKey, DaValue(CSPtr(new CTestObject())));
  SetGlobalObject(kKey, DaValue(CSPtr(new CTestObject())));
  EXPECT_EQ(CTestObject::s_nDestructions, 1);
  SetGlobalObject(kKey, DaValue(CWPtr()));  // a weak reference without object removes too
  // One object went by replacement and one by removal, which makes 2.
  EXPECT_EQ(CTestObject::s_nDestructions, 2);
  EXPECT_FALSE(LookupGlobalObject(kKey).IsNotNull());
}

TEST(ObjectIds, ANullObjectOrAPendingErrorGetsTheNullKeyAndNothingIsRegistered) {
  CThreadGlobals& globals = CThreadGlobals::Instance();
  const ObjectId nullId = NullCID.Bytes();
  // Other objects may already be registered, so only the growth is checked.
  const size_t before = globals.RegisteredObjectCount();
  {
    ScopedErrorContext context;
    EXPECT_EQ(globals.FuncToID(nullptr), nullId);
    EXPECT_TRUE(context.HasError());
    CSPtr object(new CTestObject());
    // The object is valid, but the error from the null call above is still pending; once it is
    // released, the same object gets a real id and is registered.
    EXPECT_EQ(globals.FuncToID(object.Get()), nullId);
    EXPECT_EQ(globals.RegisteredObjectCount(), before);
    context.ReleaseError();
    EXPECT_NE(globals.FuncToID(object.Get()), nullId);
    EXPECT_EQ(globals.RegisteredObjectCount(), before + 1);
  }
  EXPECT_FALSE(globals.IDToFunc(nullId));
}

}  // namespace
