// The registered methods of the ordered message views, as the pages call them.
#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/DaString.h"
#include "framework/values/KeyConversions.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"

// Binds the method names the pages call to handlers that read an input value list and put their
// result in the default value of an output list. A handler checks its required parameter, resolves
// an ID to a live object where it needs one, and leaves the work to the map, its sorting criterion
// or its scroll bar. While a criterion is set it answers for order and indexes; without one the
// linked list of items does. Selecting a range takes two calls: MStartSelection stores the start
// in the map, and MInvertSelectedByRange reads it later.
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetFirstItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetLastItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetNextItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetPrevItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnBeforeDestruct)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnRemoveItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnNewItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnChangeItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnSelectItem)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnClean)
QV_REGISTER_METHOD(CUserMessagesOrderMap, OnAllItemsRemoved)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetCollectionState)
QV_REGISTER_METHOD(CUserMessagesOrderMap, SetCollectionState)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetSortingTree)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetSortingCriterion)
QV_REGISTER_METHOD(CUserMessagesOrderMap, SetSortingCriterion)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetItemBySolutionID)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetMessageIDByIndex)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetMessageIndexByID)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetFirstVisibleMessage)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetLastVisibleMessage)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetNextVisibleMessage)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetPrevVisibleMessage)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetFirstVisibleMessageIndex)
QV_REGISTER_METHOD(CUserMessagesOrderMap, SetFirstVisibleMessageByIndex)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetVisibleMessageIndexByID)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetSelectedItemsCount)
QV_REGISTER_METHOD(CUserMessagesOrderMap, SelectAllItems)
QV_REGISTER_METHOD(CUserMessagesOrderMap, DeselectAllItems)
QV_REGISTER_METHOD(CUserMessagesOrderMap, AlternativeSelected)
QV_REGISTER_METHOD(CUserMessagesOrderMap, GetSelectedStatus)
QV_REGISTER_METHOD(CUserMessagesOrderMap, StartSelection)
QV_REGISTER_METHOD(CUserMessagesOrderMap, InvertSelectedByRange)

namespace {

// An ID value as it is; a text as the identifier it writes; else the null key.
CID IdOf(const DaValue& value) {
  // A value that is neither a key nor a live text ends as NullCID, so callers need a single null
  // test for all unusable input.
  if (value.IsKey()) return value.GetKey();
  const auto* text = dynamic_cast<const CDaString*>(LiveObjectOf(value));
  return text ? text->ToCID() : NullCID;
}

// The live object registered under the ID, as a weak reference; the null
// value for none.
DaValue RegisteredObject(const CID& id) {
  // Liveness is tested here so that callers can judge the result by IsNotNull alone.
  const CWPtr object = CThreadGlobals::Instance().IDToFunc(id.Bytes());
  return LiveObjectOf(DaValue(object)) ? DaValue(object) : DaValue();
}

// The item notifications name their message in PR_Item, while the queries read the default
// parameter. On false the handler must do nothing.
bool RequiredItem(const DaValueList& in, DaValue& item) {
  return RequiredParameter(in, PR_Item, "PR_Item", item);
}

}  // namespace

// Turns the default parameter into a live object. A null ID is reported under the given place in
// any case; an ID without a live object is reported only when needed is true. Since failures come
// back as a null value, callers must test the result before using it.
DaValue CUserMessagesOrderMap::ResolveObject(const DaValueList& in, const char* place,
                                             bool needed) {
  DaValue def;
  if (!RequiredDef(in, def)) return DaValue();
  const CID id = IdOf(def);
  const DaValue object = id.IsNull() ? DaValue() : RegisteredObject(id);
  if (id.IsNull() || (needed && !object.IsNotNull())) QV_GENERAL_ERROR(place);
  return object;
}

// The criterion's order goes before the list's. With no criterion and an empty list, the output is
// left unset.
void CUserMessagesOrderMap::MGetFirstItem(DaValueList&, DaValueList& out) {
  if (m_pSortCriterion)
    out.SetDef(m_pSortCriterion->GetFirstItem());
  else if (m_Items.Head())
    out.SetDef(m_Items.Head()->value);
}

void CUserMessagesOrderMap::MGetLastItem(DaValueList&, DaValueList& out) {
  if (m_pSortCriterion)
    out.SetDef(m_pSortCriterion->GetLastItem());
  else if (m_Items.Tail())
    out.SetDef(m_Items.Tail()->value);
}

void CUserMessagesOrderMap::MGetNextItem(DaValueList& in, DaValueList& out) {
  DaValue message;
  if (RequiredDef(in, message)) out.SetDef(ItemAfter(message));
}

void CUserMessagesOrderMap::MGetPrevItem(DaValueList& in, DaValueList& out) {
  DaValue message;
  if (RequiredDef(in, message)) out.SetDef(ItemBefore(message));
}

void CUserMessagesOrderMap::MOnBeforeDestruct(DaValueList&, DaValueList&) { RemoveAll(); }

void CUserMessagesOrderMap::MOnRemoveItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (RequiredItem(in, message)) Remove(message);
}

void CUserMessagesOrderMap::MOnAllItemsRemoved(DaValueList&, DaValueList&) { EmptyWithSource(); }

void CUserMessagesOrderMap::MOnNewItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (RequiredItem(in, message)) Admit(message);
}

void CUserMessagesOrderMap::MOnChangeItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (RequiredItem(in, message)) Readmit(message);
}

void CUserMessagesOrderMap::MOnSelectItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (RequiredItem(in, message)) TrackSelection(message);
}

// Without the criterion, later queries for the first or last item and for indexes fall back to the
// linked list. This handler itself leaves m_Items alone.
void CUserMessagesOrderMap::MOnClean(DaValueList&, DaValueList&) {
  m_pSortCriterion.reset();
  if (CScrollCollectionBar* bar = m_ScrollBarPtr.Peek()) bar->Reset();
}

void CUserMessagesOrderMap::MGetCollectionState(DaValueList&, DaValueList& out) {
  out.SetDef(GetCollectionState() ? 1 : 0);
}

// The answer is what the setter returns, as 1 or 0, and not an echo of the requested state.
void CUserMessagesOrderMap::MSetCollectionState(DaValueList& in, DaValueList& out) {
  DaValue open;
  if (RequiredDef(in, open)) out.SetDef(SetCollectionState(open.IsTrue()) ? 1 : 0);
}

void CUserMessagesOrderMap::MGetSortingTree(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_pSortCriterion ? m_pSortCriterion->GetTreeID() : NullCID));
}

// The null ID stands for insertion order. MSetSortingCriterion accepts it as a key, so a page can
// save this answer and hand it back later.
void CUserMessagesOrderMap::MGetSortingCriterion(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_pSortCriterion ? m_pSortCriterion->GetCriterionID() : NullCID));
}

void CUserMessagesOrderMap::MSetSortingCriterion(DaValueList& in, DaValueList&) {
  DaValue criterion, tree;
  if (!RequiredDef(in, criterion) || !RequiredParameter(in, PR_Value, "PR_Value", tree)) return;
  if (!m_OrderGeneratorPtr.Peek()) return;
  // An ID value as it is (the null ID of insertion order has no text form).
  const CID criterionId = criterion.IsKey() ? criterion.GetKey() : AbbrToID(criterion);
  const CID treeId = tree.IsKey() ? tree.GetKey() : AbbrToID(tree);
  // Both conversions come before this test, so an error from either one, or one pending from
  // before, leaves the present criterion in place.
  if (!HasPendingError()) CreateSortingCriterionByID(criterionId, treeId);
}

void CUserMessagesOrderMap::MGetItemBySolutionID(DaValueList& in, DaValueList& out) {
  // An unknown ID is no error here (needed is false): the solution pointer is then null and the
  // output stays unset.
  const DaValue item = ResolveObject(in, "CUserMessagesOrderMap::MGetItemBySolutionID", false);
  CFunc* solution = LiveObjectOf(item);
  const DaValue message = solution ? solution->GetMember(m_SyncItemMessagePtr) : DaValue();
  if (!LiveObjectOf(message)) return;
  // Two kinds of miss differ: a solution without a live message leaves the output unset, while a
  // message that this map does not contain sets it to null.
  out.SetDef(Contains(message) ? GetMember(message) : DaValue());
}

void CUserMessagesOrderMap::MGetMessageIDByIndex(DaValueList& in, DaValueList& out) {
  DaValue index;
  if (!RequiredDef(in, index)) return;
  if (m_pSortCriterion) {
    out.SetDef(DaValue(m_pSortCriterion->GetItemIDByIndex(index.GetInt())));
    return;
  }
  const int32_t at = static_cast<int32_t>(index.GetInt());
  // A non-integer index does not reach the list; it yields the null ID, just as finding no node
  // does.
  const Node* node = index.IsInteger() && at >= 0 ? m_Items.NodeAt(at) : nullptr;
  out.SetDef(DaValue(node ? ObjectIdOf(node->value) : NullCID));
}

void CUserMessagesOrderMap::MGetMessageIndexByID(DaValueList& in, DaValueList& out) {
  DaValue def;
  if (!RequiredDef(in, def)) return;
  const CID id = IdOf(def);
  if (id.IsNull()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::MGetMessageIndexByID");
    return;
  }
  if (m_pSortCriterion) {
    out.SetDef(m_pSortCriterion->GetItemIndexByID(id));
    return;
  }
  // The message the ID names is found by its object: asking every message
  // for an ID would give each one an ID.
  const CFunc* wanted = LiveObjectOf(RegisteredObject(id));
  int64_t index = 0;
  for (const Node* node = m_Items.Head(); node && wanted; node = node->next) {
    // Null values take no index: in a list of A, null, B, the message B gets 1, not 2.
    if (!node->value.IsNotNull()) continue;
    if (node->value.GetPtr() == wanted) {
      out.SetDef(index);
      return;
    }
    ++index;
  }
  // Reached when the ID has no live object, in which case the loop does not run at all, and when
  // the object is not in the list.
  out.SetDef(-1);
}

void CUserMessagesOrderMap::MGetFirstVisibleMessage(DaValueList&, DaValueList& out) {
  if (!m_ScrollBarPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::MGetFirstVisibleMessage");
    return;
  }
  out.SetDef(m_ScrollBarPtr.Peek()->GetFirstVisibleItem());
}

void CUserMessagesOrderMap::MGetLastVisibleMessage(DaValueList&, DaValueList& out) {
  CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  if (!bar) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::MGetLastVisibleMessage");
    return;
  }
  // Finds the last visible message by walking on from the first one until an unmarked item turns
  // up, so the marked items must form one unbroken run. With items 3, 4 and 5 marked the answer is
  // 5; a marked item 7 behind an unmarked 6 would not be reached. If the first item is itself
  // unmarked, the output stays unset.
  DaValue last = bar->GetFirstVisibleItem();
  if (!bar->IsMarked(last)) return;
  for (Position position = PositionOf(last); position;) {
    const DaValue& value = GetNextValue(position);
    if (!bar->IsMarked(value)) break;
    last = value;
  }
  out.SetDef(last);
}

void CUserMessagesOrderMap::MGetNextVisibleMessage(DaValueList& in, DaValueList& out) {
  DaValue message;
  if (!RequiredDef(in, message)) return;
  const DaValue next = ItemAfter(message);
  const CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  // A neighbour outside the marked items gives null, which tells the page to stop or scroll. A
  // missing scroll bar gives null too and is not reported, unlike in the queries for the first and
  // last visible message.
  out.SetDef(bar && bar->IsMarked(next) ? next : DaValue());
}

void CUserMessagesOrderMap::MGetPrevVisibleMessage(DaValueList& in, DaValueList& out) {
  DaValue message;
  if (!RequiredDef(in, message)) return;
  const DaValue previous = ItemBefore(message);
  const CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  out.SetDef(bar && bar->IsMarked(previous) ? previous : DaValue());
}

void CUserMessagesOrderMap::MGetFirstVisibleMessageIndex(DaValueList&, DaValueList& out) {
  if (!m_ScrollBarPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::MGetFirstVisibleMessageIndex");
    return;
  }
  out.SetDef(static_cast<int64_t>(m_ScrollBarPtr.Peek()->m_nFirstVisibleIndex));
}

void CUserMessagesOrderMap::MSetFirstVisibleMessageByIndex(DaValueList& in, DaValueList& out) {
  DaValue index;
  // A missing scroll bar or a non-integer index leaves the output unset without an error, whereas
  // the getter above reports the missing bar.
  if (!RequiredDef(in, index) || !index.IsInteger() || !m_ScrollBarPtr.Peek()) return;
  out.SetDef(m_ScrollBarPtr.Peek()->SetFirstVisibleByIndex(static_cast<uint64_t>(index.GetInt())));
}

void CUserMessagesOrderMap::MGetVisibleMessageIndexByID(DaValueList& in, DaValueList& out) {
  DaValue def;
  if (!RequiredDef(in, def)) return;
  const CID id = IdOf(def);
  // A null ID answers -1 quietly here, while MGetMessageIndexByID reports it as an error.
  out.SetDef(id.IsNull() ? -1 : GetVisibleIndexOfItem(RegisteredObject(id)));
}

void CUserMessagesOrderMap::MGetSelectedItemsCount(DaValueList&, DaValueList& out) {
  out.SetDef(static_cast<int64_t>(m_SelectedItems.Size()));
}

void CUserMessagesOrderMap::MSelectAllItems(DaValueList&, DaValueList&) { SelectAllItems(); }

void CUserMessagesOrderMap::MDeselectAllItems(DaValueList&, DaValueList&) { DeselectAllItems(); }

void CUserMessagesOrderMap::MAlternativeSelected(DaValueList& in, DaValueList&) {
  DaValue choice;
  if (!RequiredDef(in, choice)) return;
  // Only a key is accepted. Text is not converted as IdOf would do, so a page must pass the ID
  // value itself.
  if (!choice.IsKey()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::MAlternativeSelected");
    return;
  }
  AlternativeSelected(choice.GetKey());
}

void CUserMessagesOrderMap::MGetSelectedStatus(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(GetSelectedStatus()));
}

void CUserMessagesOrderMap::MStartSelection(DaValueList& in, DaValueList& out) {
  const DaValue start = ResolveObject(in, "CUserMessagesOrderMap::MStartSelection", true);
  if (!start.IsNotNull()) return;
  // Object and index are stored together because the index is -1 for a message outside the page.
  // The object still marks the start then, so a range can begin on a page that is no longer shown.
  m_DaSelectionStart = start;
  m_nSelectionStartIndex = GetVisibleIndexOfItem(start);
  out.SetDef(m_nSelectionStartIndex);
}

void CUserMessagesOrderMap::MInvertSelectedByRange(DaValueList& in, DaValueList& out) {
  // Both must be missing for there to be no start. An index of -1 with a stored object is a valid
  // start outside the page.
  if (m_nSelectionStartIndex == -1 && !m_DaSelectionStart.IsNotNull()) {
    out.SetDef(-1);
    return;
  }
  const DaValue end = ResolveObject(in, "CUserMessagesOrderMap::MInvertSelectedByRange", true);
  if (!end.IsNotNull()) return;
  m_DaSelectionEnd = end;
  m_nSelectionEndIndex = GetVisibleIndexOfItem(end);
  // One pass number is drawn for the whole call and given to each message toggled, so that they
  // all belong to the same pass.
  const uint16_t pass = NextSelectionPass();
  InGroupSelection([&] {
    const auto toggle = [pass](const DaValue& message) {
      // A value that is dead or not a CUserMessage is skipped, and the walk goes on.
      if (auto* held = dynamic_cast<CUserMessage*>(LiveObjectOf(message)))
        held->InvertSelectionState(pass, true);
    };
    // Equal indexes toggle the end message alone, without a walk.
    if (m_nSelectionStartIndex == m_nSelectionEndIndex) {
      toggle(m_DaSelectionEnd);
      return;
    }
    // Indexes compare unsigned: a start outside the page (-1) lies after any end.
    const bool endFirst = static_cast<uint64_t>(m_nSelectionStartIndex) >=
                          static_cast<uint64_t>(m_nSelectionEndIndex);
    // The walk runs forward in view order, so the earlier end must come first. Start 2 and end 5
    // begin at the start; start 7 and end 4 begin at the end message, and so do start -1 and end
    // 4, since -1 becomes the largest unsigned value.
    const DaValue& from = endFirst ? m_DaSelectionEnd : m_DaSelectionStart;
    const ValueOrderKey last = OrderKeyOf(endFirst ? m_DaSelectionStart : m_DaSelectionEnd);
    for (Position position = PositionOf(from); position;) {
      const DaValue message = GetNextValue(position);
      toggle(message);
      // Tested after the toggle, so both ends of the range are inverted. If the key is not met,
      // the walk runs to the end of the view.
      if (OrderKeyOf(message) == last) break;
    }
  });
  // The start is not cleared here, so a further call without MStartSelection measures from the
  // same message.
  out.SetDef(m_nSelectionEndIndex);
}
