/*
 * Exercises the walk helpers over one map and one list that hold the same three probe objects and
 * the integer 9. Each probe carries its number in m_nCalls, so the sums and counts in the tests
 * tell which entries a callback saw. The tests also cover what surrounds a walk: the walk count
 * going back to 0, the stop on a pending error, the events sent on removal and the sorting of a
 * list in place.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/ContainerTestSupport.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/SharedConstants.h"

namespace {

class CollectionWalks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t n = 1; n <= 3; ++n) {
      CTTPtr<CCallbackProbe> probe = MakeProbe();
      probe.Peek()->m_nCalls = static_cast<int>(n);
      // Map and list share the probe. The integer added after the loop is the entry that typed
      // walks have to pass over.
      map->LSet(CID("PR_" + std::to_string(n) + "obj"), DaValue(CSPtr(probe)));
      list->AddTail(DaValue(CSPtr(probe)));
    }
    map->LSet(CID("PR_9int"), 9);
    list->AddTail(9);
  }

  // Declared first, so the context exists before the containers are made and outlives them, since
  // members are destroyed in reverse order.
  ScopedErrorContext context;
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
};

TEST_F(CollectionWalks, EntriesKeysAndTypedObjects) {
  int entries = 0, keys = 0, objects = 0, withKey = 0;
  ForEachEntry(map, [&](const DaValue&, const DaValue&) { ++entries; });
  ForEachKey(map, [&](const DaValue& key) { keys += key.IsKey() ? 1 : 0; });
  // Only the probes reach the callback: 1 + 2 + 3 = 6, with the 9 left out.
  ForEachEntryObject<CCallbackProbe>(map,
                                     [&](CCallbackProbe* probe) { objects += probe->m_nCalls; });
  ForEachEntryObject<CCallbackProbe>(
      map, [&](CCallbackProbe*, const DaValue& key) { withKey += key.IsKey(); });
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(keys, 4);
  EXPECT_EQ(objects, 6);
  EXPECT_EQ(withKey, 3);
  int elements = 0;
  ForEachElement<CCallbackProbe>(list, [&](CCallbackProbe* probe) { elements += probe->m_nCalls; });
  EXPECT_EQ(elements, 6);
  ForEachElement<CUnivMap>(list, [&](CUnivMap*) { ADD_FAILURE() << "not a map"; });
  EXPECT_EQ(map->WalkCount(), 0);
  EXPECT_EQ(list->WalkCount(), 0);
}

TEST_F(CollectionWalks, FindItemAndFirstFailing) {
  const Position second =
      FindItem<CCallbackProbe>(list, [](CCallbackProbe* probe) { return probe->m_nCalls == 2; });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<CCallbackProbe*>(list->GetValueAt(second).GetPtr())->m_nCalls, 2);
  EXPECT_EQ(FindItem<CCallbackProbe>(list, [](CCallbackProbe*) { return false; }), nullptr);
  // Probes 1 and 2 pass the test "below 3", so the position returned is that of probe 3.
  const Position failing = FindFirstFailing<CCallbackProbe>(
      map, [](CCallbackProbe* probe) { return probe->m_nCalls < 3; });
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(static_cast<CCallbackProbe*>(map->GetValueAt(failing).GetPtr())->m_nCalls, 3);
}

// The first callback raises an error, so one of four entries is visited. The test does not clear
// that error, yet the second walk still reaches its callback, which throws; the count of 0 shows
// that unwinding ended the walk too.
TEST_F(CollectionWalks, WalkEndsOnAPendingErrorAndReleasesItsTokenOnExceptions) {
  int visits = 0;
  ForEachEntry(map, [&](const DaValue&, const DaValue&) {
    ++visits;
    AddGeneralError("General Error: test");
  });
  EXPECT_EQ(visits, 1);
  EXPECT_THROW(ForEachKey(map, [](const DaValue&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_EQ(map->WalkCount(), 0);
}

TEST_F(CollectionWalks, MoveEntriesAnnouncesTheirRemoval) {
  CTTPtr<CUnivMap> target = MakeNewObject<CUnivMap>();
  int removals = 0;
  CTTPtr<CCallbackProbe> listener = MakeProbe([&](DaValueList&, DaValueList&) { ++removals; });
  // The listener has to be attached before the move, which then reports one removal for each of
  // the four entries.
  AddEventHandler(map.Peek(), M_OnRemoveKey, listener.Peek());
  EXPECT_EQ(MoveEntriesTo(map, target), 4);
  EXPECT_EQ(map->GetKeyCount(), 0);
  EXPECT_EQ(target->GetKeyCount(), 4);
  EXPECT_EQ(removals, 4);
  EXPECT_FALSE(context.HasError());
}

// The list of keys is handed in empty and is made only when a key passes: probes 1 and 3 give a
// list of two, while a filter that refuses everything returns 0 and leaves the pointer null.
TEST_F(CollectionWalks, KeysWhoseObjectsPass) {
  CTTPtr<CUnivList> keys;
  const int32_t count = CollectKeysWhere<CCallbackProbe>(
      map, CID("PR_Filter"), [](CCallbackProbe* probe, const CID&) { return probe->m_nCalls != 2; },
      keys);
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(keys.Peek());
  EXPECT_EQ(keys->GetHead().GetKey(), CID("PR_1obj"));
  CTTPtr<CUnivList> none;
  EXPECT_EQ(CollectKeysWhere<CCallbackProbe>(
                map, NullCID, [](CCallbackProbe*, const CID&) { return false; }, none),
            0);
  EXPECT_FALSE(none.Peek());
}

TEST_F(CollectionWalks, SortListWritesBackIntoTheSameNodes) {
  CTTPtr<CUnivList> numbers = MakeNewObject<CUnivList>();
  for (int64_t n : {5, 1, 4, 2}) numbers->AddTail(n);
  const Position head = numbers->GetHeadPosition();
  // Values are rewritten and the nodes stay, so a position taken before the sort is still valid
  // but may now lead to another value: the head held 5 and then holds 1.
  SortList(numbers, [](const DaValue& a, const DaValue& b) { return a.GetInt() < b.GetInt(); });
  EXPECT_EQ(numbers->GetHeadPosition(), head);
  std::vector<int64_t> sorted;
  for (const DaValue& value : ItemsOf(numbers.Peek())) sorted.push_back(value.GetInt());
  EXPECT_EQ(sorted, (std::vector<int64_t>{1, 2, 4, 5}));
}

}  // namespace
