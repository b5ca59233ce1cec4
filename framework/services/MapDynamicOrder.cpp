/*
 * Keeps a map's keys in order of arrival with a linked list and a hash index from each key to its
 * list node. Attaching subscribes to the map's events and then feeds the keys it already has
 * through MOnSetAtKey, the handler that also takes later ones. List iterators stay valid when
 * other nodes come or go, so the index needs no repair, but a node and its index entry must be
 * added and removed together. MOnSetAtKey and MOnRemoveKey update both before they fire.
 */
#include "framework/services/MapDynamicOrder.h"

#include <iterator>

#include "framework/containers/CollectionObject.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CMapDynamicOrder)
QV_REGISTER_METHOD(CMapDynamicOrder, AttachToMap)
QV_REGISTER_METHOD(CMapDynamicOrder, GetCount)
QV_REGISTER_METHOD(CMapDynamicOrder, GetFirstItem)
QV_REGISTER_METHOD(CMapDynamicOrder, GetLastItem)
QV_REGISTER_METHOD(CMapDynamicOrder, GetNextItem)
QV_REGISTER_METHOD(CMapDynamicOrder, GetPrevItem)
QV_REGISTER_METHOD(CMapDynamicOrder, OnSetAtKey)
QV_REGISTER_METHOD(CMapDynamicOrder, OnRemoveKey)
QV_REGISTER_METHOD(CMapDynamicOrder, OnBeforeDestruct)

namespace {

constexpr CID kMapEvents[] = {M_OnBeforeDestruct, M_OnSetAtKey, M_OnRemoveKey};

// The key as the order keeps it: objects weakly.
DaValue HeldKey(const DaValue& key) {
  // A strong copy here would keep key objects alive for as long as the order lists them.
  DaValue held = key;
  if (held.IsStrong()) held.MakeWeak();
  return held;
}

bool ReadKey(const DaValueList& in, DaValue& key) {
  key = in.LookupByKey(PR_Key);
  if (key.IsNotNull()) return true;
  AddGeneralError("PR_Key parameter is not supplied");
  return false;
}

}  // namespace

void CMapDynamicOrder::InitMembers() { Reset(this); }

void CMapDynamicOrder::Unsubscribe() {
  CFunc* map = m_wpMap.Get();
  if (!map || map->IsDestroyed()) return;
  for (const CID& event : kMapEvents) RemoveEventHandler(map, event, this);
}

void CMapDynamicOrder::Reset(CMapDynamicOrder* self) {
  self->m_Index.clear();
  if (self->HasHandlers(M_OnRemoveItem)) {
    while (!self->m_Order.empty() && !HasPendingError()) {
      // The key leaves the list before the event, so a handler that asks for the first item gets
      // the next remaining one.
      const DaValue key = std::move(self->m_Order.front());
      self->m_Order.pop_front();
      self->FireItemEvent(M_OnRemoveItem, key);
    }
  } else {
    const Order dropped = std::move(self->m_Order);
    self->m_Order.clear();
  }
  // A map left behind must no longer reach this order through its events.
  self->Unsubscribe();
  self->m_wpMap.Release();
}

void CMapDynamicOrder::FireItemEvent(const CID& event, const DaValue& key) {
  if (!HasHandlers(event)) return;
  DaValueList fired{PR_Item, key, event};
  FireEvent(fired);
}

void CMapDynamicOrder::MAttachToMap(DaValueList& in, DaValueList&) {
  DaValue map;
  if (!RequiredDef(in, map)) return;
  // The old map is let go before the argument's type is checked, so a value that is no object
  // leaves the order detached.
  Reset(this);
  if (!map.IsObject()) {
    QV_GENERAL_ERROR("CMapDynamicOrder::MAttachToMap");
    return;
  }
  m_wpMap.Assign(map.GetPtr());
  for (const CID& event : kMapEvents) {
    AddEventHandler(map.GetPtr(), event, this);
    if (HasPendingError()) return;
  }
  if (InvokeGet(map.GetPtr(), M_GetKeyCount).GetInt() == 0) return;
  Invoke2(map.GetPtr(), M_IterateKeys, PR_Method, M_OnSetAtKey, PR_CallbackFunc,
          DaValue::Strong(this));
}

void CMapDynamicOrder::MGetCount(DaValueList&, DaValueList& out) {
  out.SetDef(static_cast<int64_t>(m_Index.size()));
}

void CMapDynamicOrder::MGetFirstItem(DaValueList&, DaValueList& out) {
  if (!m_Order.empty()) out.SetDef(m_Order.front());
}

void CMapDynamicOrder::MGetLastItem(DaValueList&, DaValueList& out) {
  if (!m_Order.empty()) out.SetDef(m_Order.back());
}

void CMapDynamicOrder::Neighbour(const DaValueList& in, DaValueList& out, bool next) const {
  DaValue key;
  if (!RequiredDef(in, key)) return;
  // With keys a, b, c, the next of b is c; the next of c, the previous of a and an unknown key
  // leave the result unset.
  const auto found = m_Index.find(OrderKeyOf(key));
  if (found == m_Index.end()) return;
  Order::const_iterator node = found->second;
  if (next) {
    if (++node != m_Order.end()) out.SetDef(*node);
  } else if (node != m_Order.begin()) {
    out.SetDef(*std::prev(node));
  }
}

void CMapDynamicOrder::MGetNextItem(DaValueList& in, DaValueList& out) { Neighbour(in, out, true); }

void CMapDynamicOrder::MGetPrevItem(DaValueList& in, DaValueList& out) {
  Neighbour(in, out, false);
}

void CMapDynamicOrder::MOnSetAtKey(DaValueList& in, DaValueList&) {
  DaValue key;
  if (!ReadKey(in, key)) return;
  const ValueOrderKey indexKey = OrderKeyOf(key);
  // Setting a key again keeps its first position and fires nothing.
  if (m_Index.contains(indexKey)) return;
  m_Order.push_back(HeldKey(key));
  m_Index.emplace(indexKey, std::prev(m_Order.end()));
  FireItemEvent(M_OnNewItem, m_Order.back());
}

void CMapDynamicOrder::MOnRemoveKey(DaValueList& in, DaValueList&) {
  DaValue key;
  if (!ReadKey(in, key)) return;
  const auto found = m_Index.find(OrderKeyOf(key));
  if (found == m_Index.end()) return;
  // The value is moved out first, since the event needs it after its node is erased. The node goes
  // before the index entry because found holds its iterator.
  const DaValue removed = std::move(*found->second);
  m_Order.erase(found->second);
  m_Index.erase(found);
  FireItemEvent(M_OnRemoveItem, removed);
}

void CMapDynamicOrder::MOnBeforeDestruct(DaValueList&, DaValueList&) { Reset(this); }
