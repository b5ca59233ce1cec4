// CUnivOrderedMap: distinct items in insertion order, with an index that finds
// any item and its neighbours at once. Each item is its own key. Fires
// "M_OnNewItem" and "M_OnRemoveItem" to subscribers.
#pragma once

#include <unordered_map>

#include "framework/containers/FuncListBase.h"
#include "framework/containers/ValueOrder.h"

inline constexpr CID M_InsertAfter("M_InsertAfter");
inline constexpr CID M_InsertBefore("M_InsertBefore");
inline constexpr CID PR_After("PR_After");
inline constexpr CID PR_Before("PR_Before");

class CUnivOrderedMap : public CFuncListBase {
  QV_DECLARE_CLASS(CUnivOrderedMap, CFuncListBase)
 public:
  CUnivOrderedMap() = default;

  // The item itself when the key is one of the items, else the null value.
  DaValue GetMember(const DaValue& key) override;
  // A value adds the item at the end (silently kept when present); the null
  // value removes it, refused while a walk holds the map.
  void LSet(const DaValue& item, const DaValue& value) override;
  void LSetAt(Position position, const DaValue& value) override;

  // The item after (before) the given one; the null value at the end or when absent.
  DaValue GetItemAfter(const DaValue& item) const;
  DaValue GetItemBefore(const DaValue& item) const;
  bool Contains(const DaValue& item) const { return FindNode(item) != nullptr; }

  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);
  void MInsertAfter(DaValueList& in, DaValueList& out);
  void MInsertBefore(DaValueList& in, DaValueList& out);
  void MRemoveKey(DaValueList& in, DaValueList& out);

 protected:
  Node* RefuseDuplicate(const DaValue& item) override;
  void OnItemAdded(Node* node) override;
  void OnItemLeaving(Node* node) override;
  void OnItemRemoved(const DaValue& item) override;
  void OnAllRemoved() override { m_Index.clear(); }
  Node* FindNode(const DaValue& item) const;

 private:
  void FireItemEvent(const CID& event, const DaValue& item);
  // "M_InsertAfter" and "M_InsertBefore".
  void InsertNextTo(const DaValueList& in, bool after);

  std::unordered_map<ValueOrderKey, Node*, ValueOrderKeyHash> m_Index;
};
