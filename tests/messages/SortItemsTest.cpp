// Sort orders of a view's messages: the key of each criterion, its
// direction, equal keys, and walking, finding and counting in the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/SortItems.h"
#include "tests/messages/MessageViewSupport.h"

namespace {

using Facts = qv::ItemCharacteristicsFacts;

// Sort objects name their tree by ID and not by pointer, so the tests turn the fixture's tree into
// the ID that CThreadGlobals gives it, both to create a sort object and to check its GetTreeID.
CID TreeIdOf(CFunc* tree) { return CID(CThreadGlobals::Instance().FuncToID(tree)); }

// Items with their messages, the messages weakly as a view holds them.
struct Fixture {
  CTTPtr<CFakeItem> tree = MakeNewObject<CFakeItem>();
  std::vector<CTTPtr<CFakeItem>> items;
  // These vectors hold the strong references. The values that Add returns are weak, so a message
  // lives only as long as its entry here unless something else holds it; the index test releases
  // messages[1] to get a dead entry.
  std::vector<CTTPtr<CUserMessage>> messages;

  // Item and message are pushed together, so items[i] belongs to messages[i] as long as the test
  // adds no message without an item.
  DaValue Add(const char* text) {
    items.push_back(MakeNewObject<CFakeItem>());
    messages.push_back(NewItemMessage(nullptr, items.back().Peek(), text));
    return DaValue::Weak(messages.back().Peek());
  }
  // Only messages grows here. After this call the two vectors no longer match by index, and
  // LastItem would still give the item of an earlier Add.
  DaValue AddWithoutItem(const char* text) {
    messages.push_back(NewJobMessage(nullptr, text));
    return DaValue::Weak(messages.back().Peek());
  }
  // Needs at least one Add before it, since back() of an empty vector is undefined.
  CFakeItem* LastItem() const { return items.back().Peek(); }
};

// GetNext returns the message at the position and moves the position on; it becomes null after the
// last message, which ends the loop.
std::vector<std::string> Walked(const CSortItem& sort) {
  std::vector<std::string> texts;
  for (Position position = sort.GetFirstPosition(); position;)
    texts.push_back(MessageText(sort.GetNext(position)));
  return texts;
}

// Each text goes in at the front, so a walk from last to first gives a list that can be compared
// directly with that of Walked.
std::vector<std::string> WalkedBack(const CSortItem& sort) {
  std::vector<std::string> texts;
  for (Position position = sort.GetLastPosition(); position;)
    texts.insert(texts.begin(), MessageText(sort.GetPrev(position)));
  return texts;
}

TEST(SortItems, SizesPutFoldersFirstThenMissingItemsThenFilesByTheirSize) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  Fixture f;
  // A braced list is evaluated from left to right, so the items get the indexes 0 to 5 in the
  // order written, and the lines below can address them by number.
  const std::vector<DaValue> inserted = {f.Add("big"),   f.Add("folder"),    f.Add("missing"),
                                         f.Add("empty"), f.Add("elsewhere"), f.Add("same size")};
  // The characteristics are keyed by item and tree together. Index 4, "elsewhere", gets none on
  // purpose. The folder's 4096 and the missing item's 9 must not count: both come before the empty
  // file of size 0 in ascending order.
  queries.characteristics[{f.items[0].Peek(), f.tree.Peek()}] = Facts{false, false, 0, 50};
  queries.characteristics[{f.items[1].Peek(), f.tree.Peek()}] = Facts{false, true, 0, 4096};
  queries.characteristics[{f.items[2].Peek(), f.tree.Peek()}] = Facts{true, false, 0, 9};
  queries.characteristics[{f.items[3].Peek(), f.tree.Peek()}] = Facts{false, false, 0, 0};
  queries.characteristics[{f.items[5].Peek(), f.tree.Peek()}] = Facts{false, false, 0, 50};
  const std::unique_ptr<CSortItem> ascending =
      CreateSortItemByCriterion(CID("CAscendingSortItemBySize"), TreeIdOf(f.tree.Peek()));
  const std::unique_ptr<CSortItem> descending =
      CreateSortItemByCriterion(CID("CDescendingSortItemBySize"), TreeIdOf(f.tree.Peek()));
  for (const DaValue& message : inserted) {
    ascending->InsertItem(message);
    descending->InsertItem(message);
  }
  // An item without characteristics in the tree counts as missing there; of
  // two equal keys the later one comes first.
  EXPECT_EQ(Walked(*ascending), (std::vector<std::string>{"folder", "elsewhere", "missing", "empty",
                                                          "same size", "big"}));
  // This is not the ascending list reversed. Files of size 50 give "same size" before "big" in
  // both directions, and "elsewhere" stays ahead of "missing", because among equal keys the later
  // insertion leads whatever the direction.
  EXPECT_EQ(Walked(*descending), (std::vector<std::string>{"same size", "big", "empty", "elsewhere",
                                                           "missing", "folder"}));
  EXPECT_EQ(WalkedBack(*ascending), Walked(*ascending));
  EXPECT_EQ(ascending->GetCriterionID(), CID("CAscendingSortItemBySize"));
  EXPECT_EQ(ascending->GetTreeID(), TreeIdOf(f.tree.Peek()));
  EXPECT_FALSE(context.HasError());
}

TEST(SortItems, TimesPutItemsWithoutCharacteristicsFirst) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  Fixture f;
  const DaValue late = f.Add("late");
  // LastItem means the item of the latest Add, so each entry must be set before the next message
  // is added.
  queries.characteristics[{f.LastItem(), f.tree.Peek()}] = Facts{false, false, 900, 1};
  const DaValue early = f.Add("early");
  queries.characteristics[{f.LastItem(), f.tree.Peek()}] = Facts{false, false, 100, 1};
  const DaValue unknown = f.Add("unknown");
  const DaValue gone = f.Add("gone");
  // The time 500 lies between those of "early" (100) and "late" (900), so only the missing flag
  // can bring "gone" to the front. It shares its key with "unknown" and precedes it as the later
  // insertion.
  queries.characteristics[{f.LastItem(), f.tree.Peek()}] = Facts{true, false, 500, 1};
  const std::unique_ptr<CSortItem> sort =
      CreateSortItemByCriterion(CID("CAscendingSortItemByTime"), TreeIdOf(f.tree.Peek()));
  for (const DaValue& message : {late, early, unknown, gone}) sort->InsertItem(message);
  EXPECT_EQ(Walked(*sort), (std::vector<std::string>{"gone", "unknown", "early", "late"}));
  EXPECT_FALSE(context.HasError());
}

TEST(SortItems, AMessageWithoutItemSortsAsZeroAndIsReported) {
  for (const char* criterion : {"CAscendingSortItemByTime", "CAscendingSortItemBySize"}) {
    // Each criterion gets a fresh context, so an error reported for the time order cannot satisfy
    // the check for the size order.
    ScopedErrorContext context;
    Fixture f;
    const std::unique_ptr<CSortItem> sort = CreateSortItemByCriterion(CID(criterion), NullCID);
    const DaValue lonely = f.AddWithoutItem("lonely");
    // A key that cannot be read does not stop the insertion: the message takes its place in the
    // order and the failure shows up only in the error context.
    EXPECT_TRUE(sort->InsertItem(lonely));
    EXPECT_EQ(sort->GetFirstItem().GetPtr(), lonely.GetPtr());
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "General Error: MessageFuncs:")) << criterion;
  }
}

TEST(SortItems, NamesCompareByCodeUnitCaseSensitively) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  Fixture f;
  std::vector<DaValue> inserted;
  // The last name is the UTF-8 form of U+00E4, which is above the ASCII letters. "B" (0x42) comes
  // before "a" (0x61), and a prefix such as "ab" comes before "abc".
  for (const char* name : {"abc", "a", "B", "ab", "\xC3\xA4"}) {
    inserted.push_back(f.Add(name));
    queries.names[f.LastItem()] = name;
  }
  // This item gets no entry in names; it sorts below the other names, so it is first ascending and
  // last descending.
  inserted.push_back(f.Add("nameless"));
  const std::unique_ptr<CSortItem> ascending =
      CreateSortItemByCriterion(CID("CAscendingSortItemByName"), NullCID);
  const std::unique_ptr<CSortItem> descending =
      CreateSortItemByCriterion(CID("CDescendingSortItemByName"), NullCID);
  for (const DaValue& message : inserted) {
    ascending->InsertItem(message);
    descending->InsertItem(message);
  }
  EXPECT_EQ(Walked(*ascending),
            (std::vector<std::string>{"nameless", "B", "a", "ab", "abc", "\xC3\xA4"}));
  EXPECT_EQ(Walked(*descending),
            (std::vector<std::string>{"\xC3\xA4", "abc", "ab", "a", "B", "nameless"}));
  EXPECT_EQ(ascending->CompareItems(inserted[2], inserted[1]), -1);  // B before a
  EXPECT_EQ(ascending->CompareItems(inserted[1], inserted[1]), 0);
  // The descending object turns the sign of the comparison itself, so the same pair gives -1 in
  // one object and 1 in the other.
  EXPECT_EQ(descending->CompareItems(inserted[2], inserted[1]), 1);
  EXPECT_FALSE(context.HasError());
}

TEST(SortItems, TheAscendingWinnerOrderGivesTheGreatestWinnerFirst) {
  ScopedErrorContext context;
  Fixture f;
  const DaValue none = f.Add("none");
  const DaValue low = f.Add("low");
  // The words are chosen to disagree: the first word is greater here (0xFF against 0x10), the
  // second is greater in "high" (2 against 1). Comparing the first word first would swap the two.
  f.LastItem()->m_DaWinner = DaValue(CID::FromWords(0xFF, 1));
  const DaValue high = f.Add("high");
  f.LastItem()->m_DaWinner = DaValue(CID::FromWords(0x10, 2));  // the payload word counts first
  const std::unique_ptr<CSortItem> ascending =
      CreateSortItemByCriterion(CID("CAscendingSortItemByWinner"), NullCID);
  const std::unique_ptr<CSortItem> descending =
      CreateSortItemByCriterion(CID("CDescendingSortItemByWinner"), NullCID);
  for (const DaValue& message : {none, low, high}) {
    ascending->InsertItem(message);
    descending->InsertItem(message);
  }
  // The direction is the opposite of the name, time and size criteria, where the ascending object
  // starts with the smallest key. An item without a winner therefore ends the ascending list.
  EXPECT_EQ(Walked(*ascending), (std::vector<std::string>{"high", "low", "none"}));
  EXPECT_EQ(Walked(*descending), (std::vector<std::string>{"none", "low", "high"}));
  EXPECT_FALSE(context.HasError());
}

TEST(SortItems, OnlyTheEightCriteriaMakeASortObject) {
  for (const char* name :
       {"CAscendingSortItemByWinner", "CDescendingSortItemByWinner", "CAscendingSortItemByName",
        "CDescendingSortItemByName", "CAscendingSortItemByTime", "CDescendingSortItemByTime",
        "CAscendingSortItemBySize", "CDescendingSortItemBySize"}) {
    const std::unique_ptr<CSortItem> sort = CreateSortItemByCriterion(CID(name), NullCID);
    ASSERT_NE(sort, nullptr) << name;
    EXPECT_EQ(sort->GetCriterionID(), CID(name));
  }
  // An ID that is no criterion gives a null pointer and no default order, so a caller has to test
  // the result before using it.
  EXPECT_EQ(CreateSortItemByCriterion(NullCID, NullCID), nullptr);
  EXPECT_EQ(CreateSortItemByCriterion(CID("CSortItemByColour"), NullCID), nullptr);
}

TEST(SortItems, MessagesAreFoundRemovedAndCountedThroughTheIndex) {
  ScopedErrorContext context;
  FakeItemQueries queries;
  Fixture f;
  std::vector<DaValue> inserted;
  for (const char* name : {"c", "a", "b"}) {
    inserted.push_back(f.Add(name));
    queries.names[f.LastItem()] = name;
  }
  const std::unique_ptr<CSortItem> sort =
      CreateSortItemByCriterion(CID("CAscendingSortItemByName"), NullCID);
  for (const DaValue& message : inserted) sort->InsertItem(message);
  // These are references into the vector, so nothing may be added to inserted from here on. The
  // insertion order was c, a, b; the sorted order is a, b, c.
  const DaValue& a = inserted[1];
  const DaValue& b = inserted[2];
  const DaValue& c = inserted[0];
  EXPECT_EQ(MessageText(sort->GetFirstItem()), "a");
  EXPECT_EQ(MessageText(sort->GetLastItem()), "c");
  EXPECT_EQ(MessageText(sort->GetNextItem(a)), "b");
  // Stepping past either end gives a null value, not an error and not a wrap to the other end.
  EXPECT_FALSE(sort->GetNextItem(c).IsNotNull());
  EXPECT_EQ(MessageText(sort->GetPrevItem(b)), "a");
  EXPECT_FALSE(sort->GetPrevItem(a).IsNotNull());
  EXPECT_EQ(MessageText(sort->GetAt(sort->FindItem(b))), "b");

  // The ID is taken while the message is alive and then serves for the lookups on both sides of
  // the release below.
  const CID idOfB = CID(CThreadGlobals::Instance().FuncToID(b.GetPtr()));
  EXPECT_EQ(sort->GetItemIDByIndex(1), idOfB);
  EXPECT_EQ(sort->GetItemIDByIndex(3), NullCID);
  EXPECT_EQ(sort->GetItemIndexByID(idOfB), 1);
  // A message whose object is gone is not counted.
  f.messages[1].Release();
  EXPECT_EQ(sort->GetItemIndexByID(idOfB), 0);
  // The lookup by index still counts the place of the dead "a", which answers NullCID, while the
  // lookup by ID skips it and gives 0 for "b". With a dead message in the order the two are not
  // inverse to each other.
  EXPECT_EQ(sort->GetItemIDByIndex(0), NullCID);

  EXPECT_TRUE(sort->RemoveItem(b));
  // Removing a message that is not in the order returns false, and asking for its neighbour below
  // gives a null value; neither reports an error.
  EXPECT_FALSE(sort->RemoveItem(b));
  EXPECT_EQ(sort->FindItem(b), nullptr);
  EXPECT_FALSE(sort->GetNextItem(b).IsNotNull());
  sort->RemoveAll();
  EXPECT_EQ(sort->GetFirstPosition(), nullptr);
  EXPECT_FALSE(sort->GetFirstItem().IsNotNull());
  EXPECT_FALSE(context.HasError());
}

}  // namespace
