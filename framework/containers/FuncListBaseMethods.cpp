// The methods every list answers.
#include <utility>

#include "framework/containers/CollectionIteration.h"
#include "framework/containers/CollectionText.h"
#include "framework/containers/FuncListBase.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_METHOD(CFuncListBase, ToString)
QV_REGISTER_METHOD(CFuncListBase, AddAnythingToStringBuf)
QV_REGISTER_METHOD(CFuncListBase, GetCount)
QV_REGISTER_METHOD(CFuncListBase, AddHead)
QV_REGISTER_METHOD(CFuncListBase, AddTail)
QV_REGISTER_METHOD(CFuncListBase, GetHead)
QV_REGISTER_METHOD(CFuncListBase, GetTail)
QV_REGISTER_METHOD(CFuncListBase, GetFirstItem)
QV_REGISTER_METHOD(CFuncListBase, GetLastItem)
QV_REGISTER_METHOD(CFuncListBase, Iterate)
QV_REGISTER_METHOD(CFuncListBase, ToResList)
QV_REGISTER_METHOD(CFuncListBase, RemoveAll)
QV_REGISTER_METHOD(CFuncListBase, AddListToList)
QV_REGISTER_METHOD(CFuncListBase, AddItemToList)
QV_REGISTER_METHOD(CFuncListBase, FindItemByIndex)

namespace {

// Names M_Iterate as the walk, so MToString reaches MAddAnythingToStringBuf through MIterate,
// which puts the item under PR_Item.
const ContainerTextForm kListTextForm{"List(%d) %s\n", M_Iterate, "CFuncListBase::MToString",
                                      "CFuncListBase::MAddAnythingToStringBuf"};

constexpr const char* kIteratePlace = "CFuncListBase::MIterate";

// What one callback answered that changes the list.
struct ListChanges {
  DaValueList after;
  DaValueList before;
  bool remove;
  DaValue replacement;

  explicit ListChanges(const DaValueList& answer)
      : remove(Answers(answer, PR_FlagRemove)), replacement(answer.LookupByKey(PR_Replacement)) {
    answer.CollectByKey(PR_InsertAfter, after);
    answer.CollectByKey(PR_InsertBefore, before);
  }
  bool Any() const {
    return !after.IsEmpty() || !before.IsEmpty() || remove || replacement.IsNotNull();
  }
};

}  // namespace

void CFuncListBase::MToString(DaValueList& in, DaValueList& out) {
  ContainerToString(*this, kListTextForm, in, out);
}

void CFuncListBase::MAddAnythingToStringBuf(DaValueList& in, DaValueList&) {
  AppendElementText(in, nullptr, in.LookupByKey(PR_Item), kListTextForm);
}

void CFuncListBase::MGetCount(DaValueList&, DaValueList& out) { out.SetDef(GetItemCount()); }

bool CFuncListBase::AddAtEnd(DaValueList& in, bool atHead, const char* place) {
  const DaValue item = in.LookupByKey(PR_Def);
  // Not even one walk may be running: a callback that adds to the list it is being called from
  // gets this error, as does a null item.
  if (!item.IsNotNull() || m_nWalks != 0) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  // Counts as a walk while the item goes in, so a RemoveAll or another AddAtEnd set off by
  // OnItemAdded is refused.
  WalkGuard adding(*this);
  if (atHead)
    AddHead(item);
  else
    AddTail(item);
  return true;
}

void CFuncListBase::MAddHead(DaValueList& in, DaValueList&) {
  AddAtEnd(in, true, "CFuncListBase::MAddHead");
}

void CFuncListBase::MAddTail(DaValueList& in, DaValueList&) {
  AddAtEnd(in, false, "CFuncListBase::MAddTail");
}

void CFuncListBase::MGetHead(DaValueList&, DaValueList& out) {
  if (GetItemCount() > 0) out.SetDef(GetHead());
}

void CFuncListBase::MGetTail(DaValueList&, DaValueList& out) {
  if (GetItemCount() > 0) out.SetDef(GetTail());
}

// Gathers the answered items before the first insertion, so the list's growth cannot change what
// is inserted. Inserting before the same anchor keeps the order: 1, 2 before X gives 1, 2, X.
void CFuncListBase::InsertItemsOf(CFunc* list, Node* anchor) {
  DaValueList ask{PR_PR, NullCID, M_ToResList}, answer, items;
  Invoke(list, ask, answer);
  answer.CollectByKey(NullCID, items);
  for (const DaValue& item : items) {
    if (HasPendingError()) return;
    if (anchor)
      InsertBefore(anchor, item);
    else
      AddTail(item);
  }
}

// Calls the callback, or without one the item itself, and applies what the answer asks before
// going on: insertions after, insertions before, then removal or replacement, where removal wins.
// An error ends the walk before WriteResults, so changes already made stay but no results are
// written.
void CFuncListBase::MIterate(DaValueList& in, DaValueList& out) {
  CIterationCall call;
  if (!call.Prepare(in, kIteratePlace)) return;
  const bool reverse = Answers(in, PR_FlagReverse);
  const DaValue insetValue = in.LookupByKey(PR_Inset);
  CSPtr inset = insetValue.IsObject() ? insetValue.GetSPtr() : CSPtr();
  WalkGuard walk(*this);
  for (Node* next = reverse ? m_Items.Tail() : m_Items.Head(); next;) {
    Node* current = next;
    // Taken before the call, so that removing current does not cut the walk off. Items inserted
    // beside current are not visited in either direction: with A, B and X put after A, the walk
    // goes A, B.
    next = reverse ? current->prev : current->next;
    if (!next) call.SetParameter(PR_FlagLast, TrueValue);
    const DaValue item = current->value;
    DaValueList answer;
    if (CFunc* callback = call.Callback()) {
      call.SetParameter(PR_Item, item);
      if (!call.CallOn(callback, answer)) return;
    } else {
      if (!item.IsObject()) continue;
      if (!call.CallOn(item.GetPtr(), answer)) return;
    }
    if (!call.Collect(answer, kIteratePlace)) return;
    const ListChanges changes(answer);
    // This walk's own guard makes the count 1, so 2 or more means another walk still holds the
    // list.
    if (changes.Any() && m_nWalks > 1) {
      QV_GENERAL_ERROR(kIteratePlace);
      return;
    }
    Position anchor = current;
    // The anchor moves along so that the insertions keep their order: X, Y after A gives A, X, Y,
    // where a fixed anchor would give A, Y, X.
    for (const DaValue& value : changes.after) anchor = InsertAfter(anchor, value);
    for (const DaValue& value : changes.before) InsertBefore(current, value);
    if (changes.remove) {
      // The inset takes the place of the first removed item, and the exchange empties it so that
      // it goes in once. This must come before RemoveAt deletes the anchor.
      if (inset) InsertItemsOf(std::exchange(inset, CSPtr()).Get(), current);
      RemoveAt(current);
    } else if (changes.replacement.IsNotNull()) {
      LSetAt(current, changes.replacement);
    }
    if (HasPendingError()) return;
    if (Answers(answer, PR_FlagStop)) break;
  }
  // Still set when no item was removed; the inset then goes to the end, in a reverse walk too.
  if (inset) {
    if (m_nWalks > 1) {
      QV_GENERAL_ERROR(kIteratePlace);
      return;
    }
    InsertItemsOf(inset.Get(), nullptr);
    if (HasPendingError()) return;
  }
  call.WriteResults(out);
}

void CFuncListBase::MToResList(DaValueList& in, DaValueList& out) {
  const DaValue key = in.LookupByKey(PR_PR);
  const DaValue pairKey = key.IsKey() ? key : DaValue(NullCID);
  if (Answers(in, PR_FlagReverse)) {
    for (const Node* node = m_Items.Tail(); node; node = node->prev)
      out.AddPair(pairKey, node->value);
  } else {
    for (const Node* node = m_Items.Head(); node; node = node->next)
      out.AddPair(pairKey, node->value);
  }
}

void CFuncListBase::MRemoveAll(DaValueList&, DaValueList&) { RemoveAll(); }

void CFuncListBase::MAddListToList(DaValueList& in, DaValueList&) {
  const DaValue other = in.LookupByKey(PR_Def);
  if (!other.IsNotNull()) return;
  // The other list walks itself and hands its items to MAddItemToList here. Adding a list to
  // itself fails, since its walk already makes m_nWalks 1 and AddAtEnd refuses.
  Invoke2(other.GetPtr(), M_Iterate, PR_CallbackFunc, DaValue::Strong(this), PR_Method,
          M_AddItemToList);
}

void CFuncListBase::MAddItemToList(DaValueList& in, DaValueList&) {
  InvokeDef(this, M_AddTail, in.LookupByKey(PR_Item));
}

void CFuncListBase::MFindItemByIndex(DaValueList& in, DaValueList& out) {
  const DaValue index = in.LookupByKey(PR_Def);
  if (!index.IsInteger()) {
    QV_GENERAL_ERROR("CFuncListBase::MFindItemByIndex");
    return;
  }
  // An index outside 0 to count - 1 gives no answer and no error.
  if (const Node* node = m_Items.NodeAt(index.GetInt())) out.SetDef(node->value);
}
