// The entries that act on the messages of one job's view: select, deselect or
// invert the selection, and give every selected item one winner; and the job
// entries that switch the propagation of deletions or modifications. The
// selection entries fix their state when they are bound, the propagation
// entries read the option anew before they flip it.
#pragma once

#include "messages/UserMessagesOrderMap.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuItemDescrBase.h"

class CSlnDoAssocSync;

// The caption of an entry over the view: the whole-view key for the view of
// all messages (and without a view), the one-parameter key naming any other.
CSPtr GetCollectionMenuCaption(const CID& wholeViewKey, const CID& viewKey,
                               CUserMessagesOrderMap* view);

// A job's items can be selected while it analyses or runs.
bool IsSelectingItems(CSlnDoAssocSync& job);

class CMenuItemMakeActionInCollection : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemMakeActionInCollection, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override { return m_nEnabledMenuItem; }
  // Enabled only while the job's items can be selected (it analyses or runs).
  virtual bool Initialize(const CTTPtr<CSlnDoAssocSync>& job, const CWPtr& view);
  virtual CID GetWholeViewCaptionKey() const = 0;
  virtual CID GetViewCaptionKey() const = 0;

  int32_t m_nEnabledMenuItem = 0;
  CWPtr m_CollectionWPtr;

 protected:
  // The view while it lives.
  CUserMessagesOrderMap* View() const;
  size_t ItemCount() const;
};

#define QV_COLLECTION_ITEM(Name)                                                     \
  class Name : public CMenuItemMakeActionInCollection {                              \
    QV_DECLARE_CLASS(Name, CMenuItemMakeActionInCollection)                          \
   public:                                                                           \
    bool Initialize(const CTTPtr<CSlnDoAssocSync>& job, const CWPtr& view) override; \
    CID GetWholeViewCaptionKey() const override;                                     \
    CID GetViewCaptionKey() const override;                                          \
    void ExecuteImpl() override;                                                     \
  };
QV_COLLECTION_ITEM(CMenuItemSelectItemsInCollection)
QV_COLLECTION_ITEM(CMenuItemDeselectItemsInCollection)
QV_COLLECTION_ITEM(CMenuItemInvertSelectedItemsInCollection)
#undef QV_COLLECTION_ITEM

// Gives the items of every selected message the winner: no synchronisation,
// removal everywhere, or the copy of one of the job's locations.
class CMenuItemChangeWinnerForSelectedItems : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemChangeWinnerForSelectedItems, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override { return m_nEnabledMenuItem; }
  void ExecuteImpl() override;
  // False, and no entry, for a location that is no longer there.
  bool Initialize(const CWPtr& view, const CID& currentWinner, const CID& winner);

  CWPtr m_CollectionWPtr;
  CID m_WinnerID = NullCID;
  int32_t m_nEnabledMenuItem = 0;
};

// Shows whether the job lets a kind of change reach its other locations, and
// switches it.
class CMenuItemPropagateState : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemPropagateState, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  // False, and no entry, without a job.
  int Initialize(const DaValue& job) override;
  void ExecuteImpl() override;

  CID m_GetMethodKey = NullCID;
  CID m_SetMethodKey = NullCID;

 protected:
  void Describe(const CID& caption, const CID& get, const CID& set);
  bool IsPropagating(CSlnDoAssocSync& job) const;
};

class CMenuItemPropagateDeletion : public CMenuItemPropagateState {
  QV_DECLARE_CLASS(CMenuItemPropagateDeletion, CMenuItemPropagateState)
 public:
  void PostConstruct() override;
};

class CMenuItemPropagateModification : public CMenuItemPropagateState {
  QV_DECLARE_CLASS(CMenuItemPropagateModification, CMenuItemPropagateState)
 public:
  void PostConstruct() override;
};
