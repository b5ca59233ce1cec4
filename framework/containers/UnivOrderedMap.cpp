/*
 * Keeps distinct values in a chain, which gives their order, and in a hash index from value to
 * node, which finds them without a scan. Both must change together: LSet and InsertNextTo call
 * OnItemAdded once a node is in the chain, and LSet calls OnItemLeaving before the node is
 * destroyed. Events are fired last, when chain and index agree again, so a handler sees the
 * finished change.
 */
#include "framework/containers/UnivOrderedMap.h"

#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CUnivOrderedMap)
QV_REGISTER_METHOD(CUnivOrderedMap, GetNextItem)
QV_REGISTER_METHOD(CUnivOrderedMap, GetPrevItem)
QV_REGISTER_METHOD(CUnivOrderedMap, InsertAfter)
QV_REGISTER_METHOD(CUnivOrderedMap, InsertBefore)
QV_REGISTER_METHOD(CUnivOrderedMap, RemoveKey)

namespace {
// "M_GetKeyCount" is the list's own count handler.
[[maybe_unused]] const bool g_orderedMapKeyCount =
    (CUnivOrderedMap::StaticMethodMap().Register(
         M_GetKeyCount, static_cast<MethodHandler>(&CFuncListBase::MGetCount)),
     true);

}  // namespace

CItemChain::Node* CUnivOrderedMap::FindNode(const DaValue& item) const {
  auto found = m_Index.find(OrderKeyOf(item));
  return found == m_Index.end() ? nullptr : found->second;
}

// A non-null result means that the item is refused; it is the node already holding it.
CItemChain::Node* CUnivOrderedMap::RefuseDuplicate(const DaValue& item) {
  Node* present = FindNode(item);
  if (present) AddGeneralError("CUnivOrderedMap member already exists");
  return present;
}

void CUnivOrderedMap::OnItemAdded(Node* node) { m_Index.emplace(OrderKeyOf(node->value), node); }

// The index key is computed from the node's value, so this must run while the node still holds it.
void CUnivOrderedMap::OnItemLeaving(Node* node) { m_Index.erase(OrderKeyOf(node->value)); }

void CUnivOrderedMap::OnItemRemoved(const DaValue& item) { FireItemEvent(M_OnRemoveItem, item); }

void CUnivOrderedMap::FireItemEvent(const CID& event, const DaValue& item) {
  if (!HasHandlers(event)) return;
  DaValueList call{PR_Item, item, event};
  FireEvent(call);
}

DaValue CUnivOrderedMap::GetMember(const DaValue& key) {
  const Node* node = FindNode(key);
  // Returns the item as stored, so asking with a weak reference can give back a strong one to the
  // same object.
  return node ? node->value : DaValue();
}

void CUnivOrderedMap::LSet(const DaValue& item, const DaValue& value) {
  if (!item.IsNotNull()) {
    QV_GENERAL_ERROR("CUnivOrderedMap::LSet");
    return;
  }
  // The argument may refer to the value inside the node removed below, and the event needs it
  // after that.
  const DaValue held = item;
  if (value.IsNotNull()) {
    // The value only chooses between adding and removing; it is not stored.
    if (FindNode(held)) return;
    OnItemAdded(m_Items.InsertAfter(nullptr, held));
    FireItemEvent(M_OnNewItem, held);
    return;
  }
  Node* node = FindNode(held);
  if (!node) {
    AddGeneralError("CUnivOrderedMap: item to remove not found");
    return;
  }
  // No guard is raised in this method, so any count above 0 is a walk that may stand on the node.
  if (m_nWalks > 0) {
    QV_GENERAL_ERROR("CUnivOrderedMap::LSet");
    return;
  }
  OnItemLeaving(node);
  m_Items.Remove(node);
  FireItemEvent(M_OnRemoveItem, held);
}

// Overwriting a value in place would leave its node indexed under the old key.
void CUnivOrderedMap::LSetAt(Position, const DaValue&) {
  AddGeneralError("CUnivOrderedMap does not support LSetAt()");
}

DaValue CUnivOrderedMap::GetItemAfter(const DaValue& item) const {
  const Node* node = FindNode(item);
  return node && node->next ? node->next->value : DaValue();
}

DaValue CUnivOrderedMap::GetItemBefore(const DaValue& item) const {
  const Node* node = FindNode(item);
  return node && node->prev ? node->prev->value : DaValue();
}

void CUnivOrderedMap::MGetNextItem(DaValueList& in, DaValueList& out) {
  DaValue item;
  // An absent item and the last item both answer with the null value, whereas CUnivList leaves out
  // untouched.
  if (RequiredDef(in, item)) out.SetDef(GetItemAfter(item));
}

void CUnivOrderedMap::MGetPrevItem(DaValueList& in, DaValueList& out) {
  DaValue item;
  if (RequiredDef(in, item)) out.SetDef(GetItemBefore(item));
}

void CUnivOrderedMap::MRemoveKey(DaValueList& in, DaValueList&) {
  DaValue item;
  if (RequiredDef(in, item)) LSet(item, NullValue);
}

void CUnivOrderedMap::InsertNextTo(const DaValueList& in, bool after) {
  DaValue item;
  if (!RequiredParameter(in, PR_Item, "PR_Item", item)) return;
  // Duplicates must be stopped before the chain is touched: emplace in OnItemAdded keeps the older
  // index entry, so a second node with the same value could not be found.
  if (FindNode(item)) {
    AddGeneralError("CUnivOrderedMap member already exists");
    return;
  }
  // Without an anchor the item goes to the far end from it: first after
  // nothing, last before nothing; an unknown anchor sends it the other way.
  const DaValue anchorValue = in.LookupByKey(after ? PR_After : PR_Before);
  Node* anchor = anchorValue.IsNotNull() ? FindNode(anchorValue) : nullptr;
  bool atFront = after;
  // An unknown anchor is reported, but the item is still inserted. With items a and b, inserting x
  // after nothing gives x, a, b; inserting it after an unknown z gives the error and a, b, x.
  if (anchorValue.IsNotNull() && !anchor) {
    AddGeneralError(after ? "DaAfter not found" : "DaBefore not found");
    atFront = !after;
  }
  Node* node =
      anchor ? (after ? m_Items.InsertAfter(anchor, item) : m_Items.InsertBefore(anchor, item))
             : (atFront ? m_Items.InsertBefore(nullptr, item) : m_Items.InsertAfter(nullptr, item));
  OnItemAdded(node);
  FireItemEvent(M_OnNewItem, item);
}

void CUnivOrderedMap::MInsertAfter(DaValueList& in, DaValueList&) { InsertNextTo(in, true); }

void CUnivOrderedMap::MInsertBefore(DaValueList& in, DaValueList&) { InsertNextTo(in, false); }
