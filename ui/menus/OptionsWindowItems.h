// The entries of the options window's context menus that edit its lists: a
// job's filters, the job groups and a job's error groups. Most press the
// button node the window put beside the list, whose handler does the work,
// or ask the window itself; the nodes and the job are held while the menu
// is open, the window only weakly.
#pragma once

#include "settings/options/OptionNode.h"
#include "ui/menus/MenuItemDescrBase.h"

class CSlnDoAssocSync;

// The filter list whose "more" node this is: the second sibling before it.
COptionNodePtr GetCollectionFiltersFromMoreNode(COptionNode* more);

// An entry opened for one option node.
class CMenuItemOnOptionNode : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemOnOptionNode, CMenuItemDescrBase)
 public:
  COptionNodePtr m_SenderNodePtr;

 protected:
  void Describe(const CID& caption);
};

class CMenuItemDeleteFilter : public CMenuItemOnOptionNode {
  QV_DECLARE_CLASS(CMenuItemDeleteFilter, CMenuItemOnOptionNode)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Empties the list without asking.
class CMenuItemDeleteAllFilters : public CMenuItemOnOptionNode {
  QV_DECLARE_CLASS(CMenuItemDeleteAllFilters, CMenuItemOnOptionNode)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemAddNewFilter : public CMenuItemOnOptionNode {
  QV_DECLARE_CLASS(CMenuItemAddNewFilter, CMenuItemOnOptionNode)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// An entry on a job group of the options window that shows it.
class CMenuItemOnGroup : public CMenuItemOnOptionNode {
  QV_DECLARE_CLASS(CMenuItemOnGroup, CMenuItemOnOptionNode)
 public:
  CWPtr m_OptionWndWPtr;
};

// Asks for the new name; an empty or cancelled answer changes nothing.
class CMenuItemRenameGroup : public CMenuItemOnGroup {
  QV_DECLARE_CLASS(CMenuItemRenameGroup, CMenuItemOnGroup)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Removes the group without asking.
class CMenuItemRemoveGroup : public CMenuItemOnGroup {
  QV_DECLARE_CLASS(CMenuItemRemoveGroup, CMenuItemOnGroup)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemAddAssocToGroup : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemAddAssocToGroup, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  // Captioned with the job's name; without a job, the entry for all jobs,
  // which does nothing. 0 (reported) for a job that went.
  int Initialize(const CWPtr& window, const COptionNodePtr& group, const CWPtr& job);

  CWPtr m_OptionWndWPtr;
  COptionNodePtr m_GroupNodePtr;
  CTTPtr<CSlnDoAssocSync> m_JobPtr;
};

// Presses the error list's button with the group's number.
class CMenuItemAddNewErrorGroup : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemAddNewErrorGroup, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
  int Initialize(const COptionNodePtr& errorList, uint32_t group);

  COptionNodePtr m_ErrorListNodePtr;
  uint32_t m_nErrorGroup = 0;
};
