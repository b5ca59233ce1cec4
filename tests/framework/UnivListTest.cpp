/*
 * Checks two list containers, CUnivList and CUnivOrderedMap, mostly by sending them method keys
 * with parameter pairs and reading the pairs that come back. Most behaviour sits in one table: a
 * row builds a fresh list of one-letter items, acts on it, and is judged by a short text, the
 * items left, the errors reported and the number of open walks. The helpers turn lists and answers
 * into such texts, and Walk drives an iteration whose callback can answer with changes. The tests
 * after the table cover events, collected results, rendering, copying, reading back and positions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/ContainerTestSupport.h"
#include "framework/core/Serialization.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"

namespace {

// Letters turns such a key back into its one character, so a whole list can be compared with a
// short literal such as "abc".
DaValue Letter(char c) { return CID(std::string(1, c)); }

// Joins items without a separator: keys a and b give "ab", and integers 7 and 8 would give "78".
// Whatever is not a key is read as an integer.
std::string Letters(const std::vector<DaValue>& items) {
  std::string text;
  for (const DaValue& item : items)
    text += item.IsKey() ? item.GetKey().ToString() : std::to_string(item.GetInt());
  return text;
}

// One item per character, in order, added before any walk is open. An empty string gives an empty
// list; a null pointer is not allowed, since the loop reads the first character at once.
CTTPtr<CFuncListBase> MakeList(bool ordered, const char* items) {
  CTTPtr<CFuncListBase> list(
      CreateObjectByClassKey(ordered ? CUnivOrderedMap::ClassKey() : CUnivList::ClassKey()));
  for (const char* c = items; *c; ++c) list->AddTail(Letter(*c));
  return list;
}

// "M_Iterate" with the given extra parameters and a callback answering through
// `answer`; the outcome is the letters visited, then "+" when results came back.
std::string Walk(CFuncListBase* list, DaValueList parameters,
                 std::function<void(char item, DaValueList& out)> answer = {}) {
  std::string visited;
  // The probe refers to the locals visited and answer, so it must not be called after this
  // function returns.
  CTTPtr<CCallbackProbe> callback = MakeProbe([&](DaValueList& in, DaValueList& out) {
    // Keeps only the first character of the key, which is enough for items made by Letter.
    const char item = in.LookupByKey(PR_Item).GetKey().ToString()[0];
    // Recorded before the answer is given, so an item whose answer is refused still shows in the
    // outcome.
    visited += item;
    // Each visited item yields one result, so a walk that finishes or is stopped has something to
    // hand back. A walk broken off by an error returns none, which is why its outcome lacks the
    // "+".
    out.AddPair(PR_Def, 1);
    if (answer) answer(item, out);
  });
  DaValueList in = parameters;
  in.AddPair(PR_CallbackFunc, DaValue::Strong(callback.Peek()));
  // The method key goes in last, behind the parameter pairs, as in the literal lists of the table
  // below.
  in.Add(M_Iterate);
  DaValueList out;
  Invoke(list, in, out);
  return visited + (out.FindByKey(PR_Def) ? "+" : "");
}

// Takes the parameters by value so that a braced list, method key last, can be written directly in
// the call.
DaValueList Call(CFuncListBase* list, DaValueList in) {
  DaValueList out;
  Invoke(list, in, out);
  return out;
}

// Keeps two kinds of empty answer apart: "none" when no PR_Def pair came back, "null" when the
// pair is there but holds a null value. The rows on neighbours of end items depend on this
// difference.
std::string Answer(const DaValueList& out) {
  const DaValue* result = out.FindByKey(PR_Def);
  if (!result) return "none";
  if (!result->IsNotNull()) return "null";
  return Letters({*result});
}

// One table row. Both outcome and itemsAfter are in the form Letters produces, and itemsAfter is
// compared even when the action was refused, to show that the list kept its items.
struct ListCase {
  const char* name;
  // True makes a CUnivOrderedMap, false a CUnivList.
  bool ordered;
  const char* items;
  // Acts on the list and answers what it saw.
  std::function<std::string(CFuncListBase*)> act;
  const char* outcome;
  const char* itemsAfter;
  const char* error;  // a text the errors hold; empty when none may be reported
};

}  // namespace

TEST(UnivList, EdgeCases) {
  const ListCase cases[] = {
      {"empty count", false, "",
       [](CFuncListBase* l) {
         return std::to_string(Call(l, {M_GetCount}).GetByKey(PR_Def).GetInt());
       },
       "0", "", ""},
      {"empty head", false, "", [](CFuncListBase* l) { return Answer(Call(l, {M_GetHead})); },
       "none", "", ""},
      {"empty first item", false, "",
       [](CFuncListBase* l) { return Answer(Call(l, {M_GetFirstItem})); }, "none", "", ""},
      {"empty index 0", false, "",
       [](CFuncListBase* l) {
         // The index travels under PR_Def, the same key that carries the answer. Index 0 of an
         // empty list gives no answer and reports no error.
         return Answer(Call(l, {PR_Def, 0, M_FindItemByIndex}));
       },
       "none", "", ""},
      {"empty head and tail values", false, "",
       [](CFuncListBase* l) {
         // Addresses are compared because an empty list returns the shared FalseValue object
         // itself. That value counts as not null, so a null test on GetHead cannot detect an empty
         // list; M_GetHead, in contrast, answers nothing.
         return std::string(&l->GetHead() == &FalseValue && &l->GetTail() == &FalseValue &&
                                    l->GetHead().IsNotNull()
                                ? "false value"
                                : "other");
       },
       "false value", "", ""},
      {"add tail during a walk", false, "abc",
       [](CFuncListBase* l) {
         // The refused change also ends the walk: only a is visited, no results come back and z is
         // not added.
         return Walk(l, {}, [l](char, DaValueList&) { InvokeDef(l, M_AddTail, Letter('z')); });
       },
       "a", "abc", "CFuncListBase::MAddTail"},
      {"insert after", false, "abc",
       [](CFuncListBase* l) {
         // Two answers for the same item land in the order given, so abc becomes abxyc. The new
         // items are not visited by the walk that inserted them.
         return Walk(l, {}, [](char item, DaValueList& out) {
           if (item == 'b')
             out.AddPair(PR_InsertAfter, Letter('x')), out.AddPair(PR_InsertAfter, Letter('y'));
         });
       },
       "abc+", "abxyc", ""},
      {"insert before", false, "abc",
       [](CFuncListBase* l) {
         // The order given is kept here as well: x, then y, then b, not y before x.
         return Walk(l, {}, [](char item, DaValueList& out) {
           if (item == 'b')
             out.AddPair(PR_InsertBefore, Letter('x')), out.AddPair(PR_InsertBefore, Letter('y'));
         });
       },
       "abc+", "axybc", ""},
      {"reverse walk stopped", false, "abc",
       [](CFuncListBase* l) {
         // Starts at c and stops after b. A requested stop is no failure, so the results gathered
         // so far are still returned.
         return Walk(l, {PR_FlagReverse, 1}, [](char item, DaValueList& out) {
           if (item == 'b') out.AddPair(PR_FlagStop, 1);
         });
       },
       "cb+", "abc", ""},
      {"inset in place of the removed item", false, "abc",
       [](CFuncListBase* l) {
         // The items of the inset take the place of the removed b: a, then p and q, then c.
         CTTPtr<CFuncListBase> inset = MakeList(false, "pq");
         return Walk(l, {PR_Inset, DaValue(CSPtr(inset))}, [](char item, DaValueList& out) {
           if (item == 'b') out.AddPair(PR_FlagRemove, 1);
         });
       },
       "abc+", "apqc", ""},
      {"inset at the end", false, "abc",
       [](CFuncListBase* l) {
         // With no item removed there is no gap to fill, so the inset goes behind the last item.
         CTTPtr<CFuncListBase> inset = MakeList(false, "pq");
         return Walk(l, {PR_Inset, DaValue(CSPtr(inset))});
       },
       "abc+", "abcpq", ""},
      {"replacement", false, "abc",
       [](CFuncListBase* l) {
         // The item is exchanged in place and the walk goes on with b; r itself is not visited.
         return Walk(l, {}, [](char item, DaValueList& out) {
           if (item == 'a') out.AddPair(PR_Replacement, Letter('r'));
         });
       },
       "abc+", "rbc", ""},
      {"next of a repeated item", false, "aba",
       [](CFuncListBase* l) {
         // The item is found by value and the first match counts: the first a is followed by b,
         // and b by the second a, which gives "ba".
         return Answer(Call(l, {PR_Def, Letter('a'), M_GetNextItem})) +
                Answer(Call(l, {PR_Def, Letter('b'), M_GetNextItem}));
       },
       "ba", "aba", ""},
      {"previous of the first item", false, "ab",
       [](CFuncListBase* l) {
         // At the front of a plain list the answer is missing altogether, not a null value.
         return Answer(Call(l, {PR_Def, Letter('a'), M_GetPrevItem}));
       },
       "none", "ab", ""},
      {"result pairs", false, "abc",
       [](CFuncListBase* l) {
         // Each item comes back as a pair under the key named by PR_PR, so three items make 2 * 3
         // = 6 entries.
         const DaValueList forward = Call(l, {PR_PR, PR_Item, M_ToResList});
         DaValueList items;
         forward.CollectByKey(PR_Item, items);
         const DaValueList backward = Call(l, {PR_PR, PR_Item, PR_FlagReverse, 1, M_ToResList});
         DaValueList reversed;
         backward.CollectByKey(PR_Item, reversed);
         return Letters({items.begin(), items.end()}) + "/" +
                Letters({reversed.begin(), reversed.end()}) + "/" + std::to_string(forward.Count());
       },
       "abc/cba/6", "abc", ""},
      {"ordered insert after nothing", true, "ab",
       [](CFuncListBase* l) {
         // Without PR_After the item goes to the front, as if inserted after an empty beginning.
         return Answer(Call(l, {PR_Item, Letter('x'), M_InsertAfter}));
       },
       "none", "xab", ""},
      {"ordered insert before nothing", true, "ab",
       [](CFuncListBase* l) {
         // Without PR_Before the item goes to the end, the mirror image of the row above.
         return Answer(Call(l, {PR_Item, Letter('x'), M_InsertBefore}));
       },
       "none", "abx", ""},
      {"ordered insert after b", true, "abc",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Item, Letter('x'), PR_After, Letter('b'), M_InsertAfter}));
       },
       "none", "abxc", ""},
      {"ordered insert after an unknown anchor", true, "ab",
       [](CFuncListBase* l) {
         // An unknown anchor is reported, yet the item is still inserted, and at the end. Leaving
         // the anchor out puts it at the front instead.
         return Answer(Call(l, {PR_Item, Letter('x'), PR_After, Letter('q'), M_InsertAfter}));
       },
       "none", "abx", "DaAfter not found"},
      {"ordered insert before an unknown anchor", true, "ab",
       [](CFuncListBase* l) {
         // Likewise reported and still inserted, here at the front.
         return Answer(Call(l, {PR_Item, Letter('x'), PR_Before, Letter('q'), M_InsertBefore}));
       },
       "none", "xab", "DaBefore not found"},
      {"ordered set twice", true, "a",
       [](CFuncListBase* l) {
         // Setting a present item again through LSet is silent and adds no duplicate, whereas the
         // insert and M_AddTail rows below report an error for a present item.
         l->LSet(Letter('b'), 1);
         l->LSet(Letter('b'), 1);
         return std::string("set");
       },
       "set", "ab", ""},
      {"ordered insert present", true, "ab",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Item, Letter('a'), M_InsertAfter}));
       },
       "none", "ab", "CUnivOrderedMap member already exists"},
      {"ordered add tail present", true, "ab",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Def, Letter('a'), M_AddTail}));
       },
       "none", "ab", "CUnivOrderedMap member already exists"},
      {"ordered remove absent", true, "ab",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Def, Letter('z'), M_RemoveKey}));
       },
       "none", "ab", "CUnivOrderedMap: item to remove not found"},
      {"ordered remove", true, "abc",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Def, Letter('b'), M_RemoveKey}));
       },
       "none", "ac", ""},
      {"ordered next of the last", true, "ab",
       [](CFuncListBase* l) {
         // The last item of the ordered map answers a null value under PR_Def, unlike the plain
         // list's missing answer for the item before its first.
         return Answer(Call(l, {PR_Def, Letter('b'), M_GetNextItem}));
       },
       "null", "ab", ""},
      {"ordered next and previous", true, "abc",
       [](CFuncListBase* l) {
         return Answer(Call(l, {PR_Def, Letter('b'), M_GetNextItem})) +
                Answer(Call(l, {PR_Def, Letter('b'), M_GetPrevItem}));
       },
       "ca", "abc", ""},
      {"remove all during a walk", false, "abc",
       [](CFuncListBase* l) {
         return Walk(l, {}, [l](char, DaValueList&) {
           DaValueList in{M_RemoveAll};
           InvokeNoResult(l, in);
         });
       },
       "a", "abc", "CFuncListBase::RemoveAll"},
      {"answers refused while another walk holds the list", false, "abc",
       [](CFuncListBase* l) {
         // The walk under test may start although another token is out, but its removal answer is
         // refused. The token is a local of this action, and the walk count of 0 expected
         // afterwards relies on its being given back when it goes out of scope.
         CWalkToken other;
         l->TakeWalkToken(other);
         return Walk(l, {}, [](char, DaValueList& out) { out.AddPair(PR_FlagRemove, 1); });
       },
       "a", "abc", "CFuncListBase::MIterate"},
      {"ordered removal of another item during a walk", true, "abc",
       [](CFuncListBase* l) {
         // Removing an item other than the current one is refused too; the error names LSet, the
         // path the removal takes.
         return Walk(l, {}, [l](char, DaValueList&) { InvokeDef(l, M_RemoveKey, Letter('c')); });
       },
       "a", "abc", "CUnivOrderedMap::LSet"},
      {"ordered replacement refused", true, "ab",
       [](CFuncListBase* l) {
         return Walk(l, {},
                     [](char, DaValueList& out) { out.AddPair(PR_Replacement, Letter('r')); });
       },
       "a", "ab", "CUnivOrderedMap does not support LSetAt()"},
  };
  for (const ListCase& c : cases) {
    // Set up before the list is built, so errors raised while filling it count against the row as
    // well.
    ScopedErrorContext context;
    CTTPtr<CFuncListBase> list = MakeList(c.ordered, c.items);
    EXPECT_EQ(c.act(list.Peek()), c.outcome) << c.name;
    EXPECT_EQ(Letters(ItemsOf(list.Peek())), c.itemsAfter) << c.name;
    if (*c.error)
      EXPECT_TRUE(HasErrorText(context.ErrorTexts(), c.error)) << c.name;
    else
      EXPECT_FALSE(context.HasError()) << c.name;
    // Holds for failed walks too: a token left behind would make the list refuse later changes.
    EXPECT_EQ(list->WalkCount(), 0) << c.name;
  }
}

TEST(UnivList, IterateRemovesAndFiresForTheOrderedMap) {
  ScopedErrorContext context;
  CTTPtr<CFuncListBase> list = MakeList(true, "abc");
  std::string removed;
  CTTPtr<CCallbackProbe> listener = MakeProbe([&](DaValueList& in, DaValueList&) {
    removed += in.LookupByKey(PR_Item).GetKey().ToString();
  });
  // One listener serves both events, so the string collects removed and new letters alike. The
  // test clears it in between to tell them apart.
  AddEventHandler(list.Peek(), M_OnRemoveItem, listener.Peek());
  AddEventHandler(list.Peek(), M_OnNewItem, listener.Peek());
  // Removing a while standing on it does not disturb the walk: b and c are still visited.
  EXPECT_EQ(Walk(list.Peek(), {},
                 [](char item, DaValueList& out) {
                   if (item != 'b') out.AddPair(PR_FlagRemove, 1);
                 }),
            "abc+");
  EXPECT_EQ(Letters(ItemsOf(list.Peek())), "b");
  EXPECT_EQ(removed, "ac");
  // Asks for membership by key as well, so a removal must show there and not only in the sequence
  // of items. The cast holds because the list was made as ordered.
  EXPECT_FALSE(static_cast<CUnivOrderedMap*>(list.Peek())->Contains(Letter('a')));
  removed.clear();
  list->LSet(Letter('n'), 1);
  EXPECT_EQ(removed, "n");  // "M_OnNewItem"
  EXPECT_FALSE(context.HasError());
}

TEST(UnivList, WalkResultsAndIterationParameters) {
  ScopedErrorContext context;
  CTTPtr<CFuncListBase> list = MakeList(false, "ab");
  std::string lastFlags;
  CTTPtr<CCallbackProbe> probe = MakeProbe([&](DaValueList& in, DaValueList& out) {
    // Marks each call, so two items must give "-L": only the second carries the flag.
    lastFlags += in.LookupByKey(PR_FlagLast).IsTrue() ? "L" : "-";
    out.AddPair(PR_Def, in.LookupByKey(PR_Item));
  });
  DaValueList in{PR_CallbackFunc, DaValue::Strong(probe.Peek()), M_Iterate}, out;
  Invoke(list.Peek(), in, out);
  EXPECT_EQ(lastFlags, "-L");
  // Results arrive as a list object under PR_Def. The cast yields null for any other type, and the
  // assertion then stops the test before the pointer is used.
  auto* results = dynamic_cast<CUnivList*>(out.LookupByKey(PR_Def).GetPtr());
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(Letters(ItemsOf(results)), "ab");
  // Every item of another list, appended.
  CTTPtr<CFuncListBase> target = MakeList(false, "z");
  InvokeDef(target.Peek(), M_AddListToList, DaValue(CSPtr(list)));
  EXPECT_EQ(Letters(ItemsOf(target.Peek())), "zab");
  EXPECT_FALSE(context.HasError());
}

TEST(UnivList, TextOfItems) {
  ScopedErrorContext context;
  CTTPtr<CFuncListBase> list = MakeList(false, "");
  list->AddTail(7);
  list->AddTail(8);
  // With 7000 a heading with the count and class name comes first; with 5000 the same item lines
  // stand alone. Neither text ends in a line break.
  EXPECT_EQ(RenderedText(list.Peek(), 7000), "List(2) C_CUnivList\n  7\n  8");
  EXPECT_EQ(RenderedText(list.Peek(), 5000), "  7\n  8");
  EXPECT_FALSE(context.HasError());
}

TEST(UnivList, CopySerializeAndRead) {
  ScopedErrorContext context;
  CTTPtr<CFuncListBase> list = MakeList(true, "ab");
  const DaValue copy = InvokeGet(list.Peek(), M_Copy);
  // Borrowed from copy, which has to stay in scope for as long as this pointer is used.
  auto* made = dynamic_cast<CUnivOrderedMap*>(copy.GetPtr());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Letters(ItemsOf(made)), "ab");
  // Adds a "?" for any item handed over with a key or an owner, so the plain "ab" expected below
  // also shows that list items come with neither.
  struct Recorder : CObjectVisitor {
    int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
      seen += Letters({value}) + (key.IsNotNull() || owner ? "?" : "");
      return 1;
    }
    int SetText(const std::string&) override { return 1; }
    std::string seen;
  } recorder;
  EXPECT_EQ(list->Serialize(recorder), 1);
  EXPECT_EQ(recorder.seen, "ab");
  struct NoContext : CReadingContext {
  } reading;
  // A list item is read back with a null key and joins at the end.
  made->DeserializeChildren(reading, Letter('c'), NullValue);
  EXPECT_EQ(Letters(ItemsOf(made)), "abc");
  EXPECT_FALSE(context.HasError());
  // Must come after the check for no errors, because reading a present item reports one.
  made->DeserializeChildren(reading, Letter('a'), NullValue);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUnivOrderedMap member already exists"));
}

TEST(UnivList, PlainListPositions) {
  CTTPtr<CUnivList> list(MakeList(false, "abc"));
  // Indexes count from 0, so 1 is b. An index equal to the count, here 3, or a negative one gives
  // a null position.
  EXPECT_EQ(Letters({list.Peek()->GetAt(list.Peek()->FindIndex(1))}), "b");
  EXPECT_EQ(list.Peek()->FindIndex(3), nullptr);
  EXPECT_EQ(list.Peek()->FindIndex(-1), nullptr);
  list.Peek()->SetAt(list.Peek()->FindIndex(0), Letter('z'));
  // GetPrev returns the item at the position and then moves the position one step back, so two
  // calls give c and then b.
  Position position = list->GetTailPosition();
  EXPECT_EQ(Letters({list->GetPrev(position)}), "c");
  EXPECT_EQ(Letters({list->GetPrev(position)}), "b");
  EXPECT_EQ(Letters(ItemsOf(list.Peek())), "zbc");
  list->RemoveAll();
  EXPECT_EQ(list->GetItemCount(), 0);
}
