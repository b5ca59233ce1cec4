// The menu items that open the options window at a page and the find window
// for the current job, in the least form their openers need.
#pragma once

#include "settings/options/OptionNode.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuItemDescrBase.h"

namespace qv::options {

// Opens the options window, or brings it to the front, at the page of the
// edited twin of a live node (none: the page shown last). False when the
// window cannot be had; while the settings are administered the user is told.
bool ShowOptionsAt(COptionNode* live);

}  // namespace qv::options

// The options window at the page of a job's option node.
class CMenuItemSpecificOptions : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemSpecificOptions, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  // Refused with "msg_admin_settings" while the settings are administered.
  void ExecuteImpl() override;
  // The node (held weakly) and the caption; 0 unless both are given.
  int Initialize(const CWPtr& optionNode, const CSPtr& caption);

  CWPtr m_OptionsWPtr;
};

// The find window for its job (unbound: the current job), opened by the
// current profile window; one find window at a time. Enabled while the job
// has messages to search.
class CMenuItemCreateFindSyncItems : public CMenuItemCurrentAssociation {
  QV_DECLARE_CLASS(CMenuItemCreateFindSyncItems, CMenuItemCurrentAssociation)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};
