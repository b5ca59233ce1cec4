// The entries that act on a job's message views and on the messages in them:
// the sort order of a view, the location a view sorts by, the handling rule
// of one message's error group or warning kind, and one button pressed on
// every message of a collection.
#pragma once

#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/JobCommandItems.h"

class CMenuItemSortingCriterion : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemSortingCriterion, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  // Row `index` (0 to 8) of the views' sort criteria; 0 for a view that went.
  int Initialize(const CWPtr& view, int32_t index);

  CWPtr m_OrderMapWPtr;
  CID m_CriterionID = NullCID;
};

class CMenuItemTreeSortingCriterion : public CMenuItemCurrentProfile {
  QV_DECLARE_CLASS(CMenuItemTreeSortingCriterion, CMenuItemCurrentProfile)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  // 0 when no location has the object ID `tree`.
  int Initialize(const CWPtr& view, const CID& tree);

  CWPtr m_OrderMapWPtr;
  CID m_TreeID = NullCID;
};

// Sets a rule of the job that reported the message to the choice it stands for.
class CMenuItemImportantItem : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemImportantItem, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  // Captioned with the choice; always 1.
  int InitializeImportantItem(const DaValue& message, const COptionNodePtr& rule,
                              const COptionNodePtr& choice);

  CTTPtr<CUserMessage> m_MessagePtr;
  COptionNodePtr m_RuleNodePtr;
  COptionNodePtr m_ChoiceNodePtr;
};

// The rule of the message's error group. A group the job handles by another
// group's rule first gets a rule of its own, so that the choice changes it alone.
class CMenuItemErrorImportantItem : public CMenuItemImportantItem {
  QV_DECLARE_CLASS(CMenuItemErrorImportantItem, CMenuItemImportantItem)
 public:
  void ExecuteImpl() override;
};

class CMenuItemWarnignImportantItem : public CMenuItemImportantItem {
  QV_DECLARE_CLASS(CMenuItemWarnignImportantItem, CMenuItemImportantItem)
 public:
  void ExecuteImpl() override;
};

// Presses the button of one kind on every message of the collection that has one.
class CMenuItemImportantMessage : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemImportantMessage, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  // 0 without a collection.
  int Initialize(const CWPtr& collection, const CID& buttonKind, const CID& captionKey);

  CWPtr m_CollectionWPtr;
  CID m_ButtonTypeID = NullCID;
};
