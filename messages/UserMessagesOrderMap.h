// CUserMessagesOrderMap: a live view over a message collection. It holds the
// messages of the source that its order generator admits (weakly: the view
// never keeps a message alive), in insertion order or in the order of a sort
// criterion, keeps a visible page through its scroll bar and the set of
// selected messages, and follows the source through its events. It tells its
// own subscribers "M_OnNewItem", "M_OnBeforeRemoveItem", "M_OnRemoveItem"
// (without "PR_Item" when everything went), "M_OnChangeItem" and
// "M_OnSelectItem". User-interface thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncPtr.h"
#include "messages/OrderGenerators.h"
#include "messages/ScrollCollectionBar.h"
#include "messages/SortItems.h"

class CIntOptionNode;

// One row of the sort criteria the views and the sort menu offer.
struct SortCriterionRow {
  CID criterion;  // the null key: insertion order
  CID itemCaption;
  CID directionCaption;
};
inline constexpr size_t kSortCriterionRows = 9;
extern const SortCriterionRow kSortCriteria[kSortCriterionRows];

class CUserMessagesOrderMap : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CUserMessagesOrderMap, CUnivOrderedMap)
 public:
  CUserMessagesOrderMap();
  ~CUserMessagesOrderMap() override;
  // The view's ID and its scroll bar.
  void PostConstruct() override;
  // The sort object and the messages go, and the view's ID.
  void UnregisterObjectID() override;

  // View order: the sort object's while one is installed.
  Position GetFirstPosition() const override;
  Position GetLastPosition() const override;
  const DaValue& GetValueAt(Position position) const override;
  const DaValue& GetNextValue(Position& position) const override;
  const DaValue& GetPrevValue(Position& position) const override;
  // Empties the view, its sort object, its page and its selection; no events.
  void RemoveAll() override;

  // The message's position in view order; none when the view lacks it.
  Position PositionOf(const DaValue& message) const;
  // The null value when there is none.
  DaValue FirstItem() const;
  DaValue ItemAfter(const DaValue& message) const;
  DaValue ItemBefore(const DaValue& message) const;

  // Binds the view to the source and fills it from there.
  void AttachToMap(const CSPtr& source);
  void DetachFromMap();
  // Whether the view follows a source now.
  bool IsAttached() const { return m_SourceMapWPtr.Get() && !m_SourceMapWPtr.Get()->IsDestroyed(); }
  // Installs the generator (none admits everything) and refills the view.
  void FillFromMap(const CSPtr& generator);
  // Whether the job's "collection_state" has the generator's collection open.
  bool GetCollectionState();
  bool SetCollectionState(bool open);
  CID GetDefaultSortingTree();
  // The null criterion goes back to insertion order. False when the view
  // cannot be sorted so, or nothing was installed.
  bool CreateSortingCriterionByID(const CID& criterion, const CID& tree);
  const CTTPtr<CScrollCollectionBar>& GetScrollBar() const { return m_ScrollBarPtr; }
  // The first message from this one on that is outside the visible page.
  DaValue GetFirstHiddenItemFrom(const DaValue& message) const;
  // The message's index in the view while it lies on the visible page, else -1.
  int64_t GetVisibleIndexOfItem(const DaValue& message) const;
  void SelectAllItems();
  void DeselectAllItems();
  void InvertSelection();
  // Hands the choice to the item of every selected message.
  void AlternativeSelected(const CID& choice);
  // The winner the items of all selected messages share; the null key when
  // they differ or nothing is selected.
  CID GetSelectedStatus();

  CUserMessagesOrderGenerator* Generator() const { return m_OrderGeneratorPtr.Peek(); }
  const CSortItem* SortCriterion() const { return m_pSortCriterion.get(); }
  const CID& ViewID() const { return m_ViewID; }
  size_t SelectedCount() const { return m_SelectedItems.Size(); }

  void MGetFirstItem(DaValueList& in, DaValueList& out);
  void MGetLastItem(DaValueList& in, DaValueList& out);
  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);
  void MOnBeforeDestruct(DaValueList& in, DaValueList& out);
  void MOnRemoveItem(DaValueList& in, DaValueList& out);
  void MOnNewItem(DaValueList& in, DaValueList& out);
  void MOnChangeItem(DaValueList& in, DaValueList& out);
  void MOnSelectItem(DaValueList& in, DaValueList& out);
  void MOnClean(DaValueList& in, DaValueList& out);
  // The source lost many messages at once ("M_OnAllItemsRemoved").
  void MOnAllItemsRemoved(DaValueList& in, DaValueList& out);
  void MGetCollectionState(DaValueList& in, DaValueList& out);
  void MSetCollectionState(DaValueList& in, DaValueList& out);
  void MGetSortingTree(DaValueList& in, DaValueList& out);
  void MGetSortingCriterion(DaValueList& in, DaValueList& out);
  void MSetSortingCriterion(DaValueList& in, DaValueList& out);
  void MGetItemBySolutionID(DaValueList& in, DaValueList& out);
  void MGetMessageIDByIndex(DaValueList& in, DaValueList& out);
  void MGetMessageIndexByID(DaValueList& in, DaValueList& out);
  void MGetFirstVisibleMessage(DaValueList& in, DaValueList& out);
  void MGetLastVisibleMessage(DaValueList& in, DaValueList& out);
  void MGetNextVisibleMessage(DaValueList& in, DaValueList& out);
  void MGetPrevVisibleMessage(DaValueList& in, DaValueList& out);
  void MGetFirstVisibleMessageIndex(DaValueList& in, DaValueList& out);
  void MSetFirstVisibleMessageByIndex(DaValueList& in, DaValueList& out);
  void MGetVisibleMessageIndexByID(DaValueList& in, DaValueList& out);
  void MGetSelectedItemsCount(DaValueList& in, DaValueList& out);
  void MSelectAllItems(DaValueList& in, DaValueList& out);
  void MDeselectAllItems(DaValueList& in, DaValueList& out);
  void MAlternativeSelected(DaValueList& in, DaValueList& out);
  void MGetSelectedStatus(DaValueList& in, DaValueList& out);
  void MStartSelection(DaValueList& in, DaValueList& out);
  void MInvertSelectedByRange(DaValueList& in, DaValueList& out);

 private:
  // The steps of the source's events.
  void Admit(const DaValue& message);
  void Readmit(const DaValue& message);
  void Remove(const DaValue& message);
  // The source lost every message at once: so does the view, which tells
  // its observers once.
  void EmptyWithSource();
  void TrackSelection(const DaValue& message);
  void Add(const DaValue& message);
  void Drop(const DaValue& message);
  bool Accepts(const DaValue& message);
  void FireItem(const CID& event, const DaValue& message);
  // Subscribes to or unsubscribes from the source's events; false at the
  // first pending error.
  bool FollowSource(CFunc* source, bool follow);
  void Refill();
  // The job the generator is bound to; null for none.
  CFunc* BoundJob() const;
  // The job's "collection_state" option; null without one.
  CIntOptionNode* CollectionStateOption() const;
  bool IsSortable() const;
  // Replaces the sort object (none: insertion order), rebuilding an open page.
  void InstallSortCriterion(std::unique_ptr<CSortItem> sort);
  // The live object the ID of "PR_Def" names, as a weak reference; the null
  // value when there is none. A null ID, and a missing object when `needed`,
  // are reported naming `place`.
  DaValue ResolveObject(const DaValueList& in, const char* place, bool needed);

  // The selected messages, weakly, in the order they were selected.
  class SelectedMessages {
   public:
    bool Contains(const DaValue& message) const { return m_Index.contains(OrderKeyOf(message)); }
    void Add(const DaValue& message);
    void Remove(const DaValue& message);
    void Clear();
    size_t Size() const { return m_Order.size(); }
    const std::list<DaValue>& InOrder() const { return m_Order; }

   private:
    std::list<DaValue> m_Order;
    std::unordered_map<ValueOrderKey, std::list<DaValue>::iterator, ValueOrderKeyHash> m_Index;
  };

  CID m_ViewID;
  CWPtr m_SourceMapWPtr;
  CTTPtr<CUserMessagesOrderGenerator> m_OrderGeneratorPtr;
  CID m_ViewAssocID;
  CTTPtr<CScrollCollectionBar> m_ScrollBarPtr;
  std::unique_ptr<CSortItem> m_pSortCriterion;
  SelectedMessages m_SelectedItems;
  CID m_SelectedStatus;
  DaValue m_DaSelectionStart;
  DaValue m_DaSelectionEnd;
  int64_t m_nSelectionStartIndex = -1;
  int64_t m_nSelectionEndIndex = -1;
};
