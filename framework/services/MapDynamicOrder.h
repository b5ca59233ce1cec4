// CMapDynamicOrder: the keys of an attached map in their order of arrival. It
// follows the map's "M_OnSetAtKey" and "M_OnRemoveKey" and tells its own
// subscribers "M_OnNewItem" and "M_OnRemoveItem" ("PR_Item" = the key). Keys
// that are objects are held weakly.
#pragma once

#include <list>
#include <unordered_map>

#include "framework/containers/ValueOrder.h"
#include "framework/core/FuncWEvents.h"

inline constexpr CID M_AttachToMap("M_AttachToMap");

class CMapDynamicOrder : public CFuncWEvents {
  QV_DECLARE_CLASS(CMapDynamicOrder, CFuncWEvents)
 public:
  // Runs Reset.
  void InitMembers() override;
  // Empties the order and detaches from the map, no longer listening to it.
  static void Reset(CMapDynamicOrder* self);

  void MAttachToMap(DaValueList& in, DaValueList& out);
  void MGetCount(DaValueList& in, DaValueList& out);
  void MGetFirstItem(DaValueList& in, DaValueList& out);
  void MGetLastItem(DaValueList& in, DaValueList& out);
  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);
  void MOnSetAtKey(DaValueList& in, DaValueList& out);
  void MOnRemoveKey(DaValueList& in, DaValueList& out);
  void MOnBeforeDestruct(DaValueList& in, DaValueList& out);

 private:
  using Order = std::list<DaValue>;

  void FireItemEvent(const CID& event, const DaValue& key);
  void Neighbour(const DaValueList& in, DaValueList& out, bool next) const;
  void Unsubscribe();

  CWPtr m_wpMap;
  Order m_Order;
  std::unordered_map<ValueOrderKey, Order::iterator, ValueOrderKeyHash> m_Index;
};
