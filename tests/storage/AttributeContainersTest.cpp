/*
 * Exercises the attribute map, the helpers that fetch typed attributes from it, and the object
 * list. Both containers are walked with a SyncPosition: a head or tail call sets it, and each step
 * returns the element there and moves the position on until it is null. Elements come back with a
 * reference the caller has to give up, either by Release or by adopting it into a ComPtr.
 * IdsInOrder does this walk for the map tests, which compare the ids it returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/StorageTestSupport.h"
#include "attributes/AttributeHelpers.h"

namespace qv {
namespace {

using test::NewMap;
using test::NewNumber;
using test::NewString;

std::vector<CID> IdsInOrder(ISyncAttributeMap* map) {
  std::vector<CID> ids;
  SyncPosition position = nullptr;
  map->GetHeadPosition(&position);
  while (position) {
    CID id;
    ISyncAttribute* value = nullptr;
    EXPECT_EQ(map->GetNextAssoc(&position, &id, &value), S_OK);
    // Only the id is wanted, so the reference handed out with the value is given back at once.
    value->Release();
    ids.push_back(id);
  }
  return ids;
}

CID Words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  // Each 64-bit half takes its low word first: Words(0, 1, 0, 0) passes 0x100000000 and 0.
  // Widening before the shift keeps the upper word from being lost.
  return CID::FromWords(uint64_t{w1} << 32 | w0, uint64_t{w3} << 32 | w2);
}

TEST(AttributeMap, OrdersIdsByTheirWordsFromTheLast) {
  const auto map = NewMap();
  // Inserted out of order; the last 32-bit word weighs most, each unsigned.
  const std::vector<CID> ordered = {
      Words(0xFFFFFFFF, 0, 0, 0), Words(0, 1, 0, 0), Words(0, 0xFFFFFFFF, 0, 0), Words(5, 0, 1, 0),
      Words(0, 0, 0x80000000, 0), Words(0, 0, 0, 1), Words(1, 0, 0, 0x80000000),
  };
  // The indexes name each of the seven ids once, in an order that is neither rising nor falling.
  for (const size_t i : {4, 0, 6, 2, 5, 1, 3})
    ASSERT_EQ(map->SetElement(ordered[i], NewNumber(i).Get()), S_OK);
  // The id with 0x80000000 in its last word must come last; a signed comparison would put it
  // first. 0xFFFFFFFF in the first word still sorts before a mere 1 in the second.
  EXPECT_EQ(IdsInOrder(map.Get()), ordered);

  // Backwards from the tail.
  std::vector<CID> backwards;
  SyncPosition position = nullptr;
  map->GetTailPosition(&position);
  while (position) {
    IComUnknown* element = nullptr;
    ASSERT_EQ(map->GetPrev(&position, &element), S_OK);
    // Adopt takes over the reference from GetPrev, so it is released when value goes out of scope,
    // even if a later step throws.
    const auto value = ComPtr<IComUnknown>::Adopt(element);
    CID id;
    QueryAs<ISyncAttribute>(value.Get())->GetAttrubuteID(&id);  // the values hold no ID
    backwards.push_back(id);
  }
  // The values were made without an ID, so only the number of steps is compared and not the order.
  EXPECT_EQ(backwards.size(), ordered.size());
}

TEST(AttributeMap, ReplacingKeepsTheCountAndRemovalKeepsOtherPositions) {
  const auto map = NewMap();
  const CID a("m_First"), b("m_Second"), c("m_Third");
  for (const CID& id : {a, b, c}) map->SetElement(id, NewNumber(1).Get());
  // Setting an id that is already present replaces its value, which is why the count below stays
  // at 3.
  map->SetElement(b, NewString("replaced").Get());
  int32_t count = 0;
  map->GetCount(&count);
  EXPECT_EQ(count, 3);
  ISyncAttribute* found = nullptr;
  map->GetElement(b, &found);
  EXPECT_EQ(test::TextOf(found), "replaced");
  found->Release();

  // A position held across the removal of another element stays good.
  SyncPosition head = nullptr, held = nullptr;
  map->GetHeadPosition(&head);
  held = head;
  IComUnknown* skipped = nullptr;
  // Moves held on to the second element, while head still names the first, the one removed next.
  map->GetNext(&held, &skipped);
  skipped->Release();
  EXPECT_EQ(map->RemoveElementByPosition(head), S_OK);
  CID id;
  map->GetNextAssoc(&held, &id, &found);
  found->Release();
  // With the old head gone, the element that held named must now be the first in id order.
  EXPECT_EQ(IdsInOrder(map.Get()).front(), id);

  EXPECT_EQ(map->RemoveElementByKey(CID("m_Absent")), E_FAIL);
  EXPECT_EQ(map->SetElement(a, nullptr), E_FAIL);
  map->GetCount(&count);
  // Three elements less the one removed by position. The two refused calls above changed nothing.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(map->RemoveElementByKey(id), S_OK);
  EXPECT_EQ(map->RemoveAll(), S_OK);
  map->GetCount(&count);
  EXPECT_EQ(count, 0);
  map->GetHeadPosition(&head);
  // head still named a removed element, so an empty map has to overwrite it with null.
  EXPECT_EQ(head, nullptr);
}

TEST(AttributeMap, NullPositionsAndAbsentIds) {
  const auto map = NewMap();
  SyncPosition none = nullptr;
  IComUnknown* element = nullptr;
  CID id;
  // A non-null start value, so that the null expected further down shows that GetElement wrote it.
  ISyncAttribute* value = reinterpret_cast<ISyncAttribute*>(1);
  EXPECT_EQ(map->GetNext(&none, &element), E_FAIL);
  EXPECT_EQ(map->GetPrev(&none, &element), E_FAIL);
  EXPECT_EQ(map->GetNextAssoc(&none, &id, &value), E_FAIL);
  EXPECT_EQ(map->RemoveElementByPosition(nullptr), E_FAIL);
  // Looking up an absent id succeeds with a null result, whereas removing one fails.
  EXPECT_EQ(map->GetElement(CID("m_Absent"), &value), S_OK);
  EXPECT_EQ(value, nullptr);

  // Filled beforehand, so the check after the lookup shows that an absent id clears the old
  // pointer.
  ComPtr<ISyncNumberAttribute> number = NewNumber(3);
  EXPECT_EQ(GetAttributeFromMap(map.Get(), CID("m_Absent"), number), S_OK);
  EXPECT_FALSE(number);
  EXPECT_EQ(GetAttributeFromMap(nullptr, CID("m_Absent"), number), E_FAIL);
  EXPECT_TRUE(
      test::PublishedDescription().starts_with("General Error: 20-0-3:GetAttributeFromMap:"));
}

TEST(AttributeMap, GetAttributeFromMapAsksForTheKind) {
  const auto map = NewMap();
  map->SetElement(CID("m_Name"), NewString("x").Get());
  map->SetElement(CID("m_Size"), NewNumber(12).Get());
  map->SetElement(CID("m_Time"), test::NewFileTime(7).Get());
  ComPtr<ISyncNumberAttribute> number;
  ComPtr<ISyncStringAttribute> string;
  ComPtr<ISyncIDAttribute> id;
  // An attribute that is present but of another kind is an error, unlike an absent one, which
  // gives S_OK and null.
  EXPECT_EQ(GetAttributeFromMap(map.Get(), CID("m_Name"), number), E_NOINTERFACE);
  EXPECT_EQ(GetAttributeFromMap(map.Get(), CID("m_Name"), string), S_OK);
  EXPECT_EQ(test::TextOf(string.Get()), "x");
  EXPECT_EQ(GetAttributeFromMap(map.Get(), CID("m_Time"), number), S_OK);  // a time is a number
  EXPECT_EQ(GetAttributeFromMap(map.Get(), CID("m_Size"), id), E_NOINTERFACE);

  std::string text = "old";
  EXPECT_EQ(GetStringAttributeText(string.Get(), text), S_OK);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(GetStringAttributeText(number.Get(), text), E_NOINTERFACE);

  ComPtr<ISyncAttribute> made;
  ASSERT_EQ(MakeStringAttribute(CID("m_Made"), "made", made), S_OK);
  CID madeId;
  made->GetAttrubuteID(&madeId);
  EXPECT_EQ(madeId, CID("m_Made"));
  EXPECT_EQ(test::TextOf(made.Get()), "made");
}

ComPtr<ISyncObjectList> NewList() {
  ISyncObjectList* list = nullptr;
  EXPECT_EQ(CreateObjectList(&list), S_OK);
  return ComPtr<ISyncObjectList>(list);
}

TEST(ObjectList, KeepsOrderAndFindsByIdentity) {
  const auto list = NewList();
  const auto a = NewString("a"), b = NewString("b"), c = NewString("c");
  list->AddTail(b.Get());
  list->AddHead(a.Get());
  // Added through its blob interface, found through its string interface.
  list->AddTail(QueryAs<ISyncBlobAttribute>(c).Get());
  int32_t count = 0;
  list->GetCount(&count);
  EXPECT_EQ(count, 3);

  SyncPosition position = nullptr;
  list->Find(c.Get(), &position);
  ASSERT_NE(position, nullptr);
  SyncPosition tail = nullptr;
  list->GetTailPosition(&tail);
  EXPECT_EQ(position, tail);
  // The position is both start and result: null searches from the head, otherwise the search
  // begins after the given element.
  list->Find(c.Get(), &position);  // nothing after it
  EXPECT_EQ(position, nullptr);
  // The call before left the position null, so the whole list is searched here.
  list->Find(NewString("a").Get(), &position);  // equal text, another object
  EXPECT_EQ(position, nullptr);

  std::vector<std::string> texts;
  list->GetHeadPosition(&position);
  while (position) {
    IComUnknown* element = nullptr;
    ASSERT_EQ(list->GetNext(&position, &element), S_OK);
    const auto held = ComPtr<IComUnknown>::Adopt(element);
    texts.push_back(test::TextOf(QueryAs<ISyncAttribute>(held.Get()).Get()));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

  list->GetHeadPosition(&position);
  // The list now holds c, b, c, so the same object stands in it twice.
  EXPECT_EQ(list->SetAt(position, c.Get()), S_OK);
  EXPECT_EQ(list->SetAt(nullptr, c.Get()), E_FAIL);
  // Reset to null so that the search starts at the head and finds the first of the two.
  position = nullptr;
  list->Find(c.Get(), &position);
  SyncPosition head = nullptr;
  list->GetHeadPosition(&head);
  EXPECT_EQ(position, head);
  EXPECT_EQ(list->RemoveElementByPosition(head), S_OK);
  EXPECT_EQ(list->RemoveElementByPosition(nullptr), E_FAIL);
  list->GetCount(&count);
  // Removing by position took away one occurrence of c only, leaving b and c.
  EXPECT_EQ(count, 2);
  list->RemoveAll();
  list->GetCount(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace qv
