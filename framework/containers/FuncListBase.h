// CFuncListBase: the base of the lists, which keep values in order. Its
// "M_Iterate" visits the items and lets the callback replace, remove and
// insert items, or stop the walk, through what it answers.
#pragma once

#include "framework/containers/CollectionObject.h"
#include "framework/containers/ItemChain.h"

inline constexpr CID M_GetCount("M_GetCount");
inline constexpr CID M_GetHead("M_GetHead");
inline constexpr CID M_GetTail("M_GetTail");
inline constexpr CID M_ToResList("M_ToResList");
inline constexpr CID M_RemoveAll("M_RemoveAll");
inline constexpr CID M_AddListToList("M_AddListToList");
inline constexpr CID M_AddItemToList("M_AddItemToList");
inline constexpr CID M_FindItemByIndex("M_FindItemByIndex");
inline constexpr CID PR_PR("PR_PR");

class CFuncListBase : public CCollectionObject {
  QV_DECLARE_CLASS(CFuncListBase, CFuncWEvents)
 public:
  void UnregisterObjectID() override;
  void InitMembers() override;
  int Serialize(CObjectVisitor& visitor) override;
  int DeserializeChildren(CReadingContext& context, const DaValue& value,
                          const DaValue& key) override;
  int CopyFromOther(CFunc* other) override;

  Position GetFirstPosition() const override { return m_Items.Head(); }
  Position GetLastPosition() const override { return m_Items.Tail(); }
  const DaValue& GetValueAt(Position position) const override;
  const DaValue& GetNextValue(Position& position) const override { return GetNext(position); }
  const DaValue& GetPrevValue(Position& position) const override { return GetPrev(position); }
  int32_t GetCount() const override { return m_Items.Count(); }
  void AddItem(const DaValue& value) override { AddTail(value); }
  void RemoveAtPosition(Position position) override { RemoveAt(position); }

  // Refused while a walk holds the list.
  virtual void RemoveAll();
  virtual int32_t GetItemCount() const { return m_Items.Count(); }
  virtual Position AddHead(const DaValue& value) { return InsertBefore(nullptr, value); }
  virtual Position AddTail(const DaValue& value) { return InsertAfter(nullptr, value); }
  // FalseValue when the list is empty.
  virtual const DaValue& GetHead() const;
  virtual const DaValue& GetTail() const;
  virtual Position GetHeadPosition() const { return m_Items.Head(); }
  virtual Position GetTailPosition() const { return m_Items.Tail(); }
  virtual const DaValue& GetNext(Position& position) const;
  virtual const DaValue& GetPrev(Position& position) const;
  // A null position puts the item at the end (InsertAfter) or the front.
  virtual Position InsertAfter(Position position, const DaValue& value);
  virtual Position InsertBefore(Position position, const DaValue& value);
  // Refused while another walk than the caller's holds the list.
  virtual void RemoveAt(Position position);
  virtual void LSetAt(Position position, const DaValue& value);

  void MToString(DaValueList& in, DaValueList& out);
  void MAddAnythingToStringBuf(DaValueList& in, DaValueList& out);
  void MGetCount(DaValueList& in, DaValueList& out);
  void MAddHead(DaValueList& in, DaValueList& out);
  void MAddTail(DaValueList& in, DaValueList& out);
  void MGetHead(DaValueList& in, DaValueList& out);
  void MGetTail(DaValueList& in, DaValueList& out);
  void MGetFirstItem(DaValueList& in, DaValueList& out) { MGetHead(in, out); }
  void MGetLastItem(DaValueList& in, DaValueList& out) { MGetTail(in, out); }
  void MIterate(DaValueList& in, DaValueList& out);
  void MToResList(DaValueList& in, DaValueList& out);
  void MRemoveAll(DaValueList& in, DaValueList& out);
  void MAddListToList(DaValueList& in, DaValueList& out);
  void MAddItemToList(DaValueList& in, DaValueList& out);
  void MFindItemByIndex(DaValueList& in, DaValueList& out);

 protected:
  using Node = CItemChain::Node;
  CFuncListBase() = default;

  // What lists that index their items (the ordered map) add to the plain list:
  // refusing an item already present (answering its node), and keeping the
  // index and telling subscribers as items come and go.
  virtual Node* RefuseDuplicate(const DaValue&) { return nullptr; }
  virtual void OnItemAdded(Node*) {}
  virtual void OnItemLeaving(Node*) {}
  virtual void OnItemRemoved(const DaValue&) {}
  virtual void OnAllRemoved() {}

  CItemChain m_Items;

 private:
  bool AddAtEnd(DaValueList& in, bool atHead, const char* place);
  // The items another list answers to "M_ToResList", inserted before `anchor`
  // (at the end when it is null).
  void InsertItemsOf(CFunc* list, Node* anchor);
};
