// CAppSettings: the options of the whole application (language, start-up,
// presentation, event log, notifications), in the tree "Globals" whose pages
// the options window shows.
#pragma once

#include <vector>

#include "settings/localisation/LocalisationAccess.h"
#include "settings/options/BaseSettings.h"
#include "settings/options/IntOptionNode.h"

namespace qv {

// The language choices in display-name order; of two languages with the same
// display name the later one stays.
std::vector<CultureEntry> CultureChoicesInDisplayOrder(std::vector<CultureEntry> cultures);

}  // namespace qv

class CAppSettings : public CBaseSettings {
  QV_DECLARE_CLASS(CAppSettings, CBaseSettings)
 public:
  // The root, the records, the severity levels and the validation patterns.
  void CreateRootOption() override;
  void BuildOptionTree() override;
  // The choices of "Culture" (the installed languages, by display name) and of
  // "Skin" (the installed skins).
  void InitializeOptions() override;
  std::span<const COptionRecord> OptionRecords() const override;
  // "PR_Def": the root or a page node; the records of that page get their defaults again.
  void SetDefaultOptions(DaValueList& in, DaValueList& out) override;
  // The nine entries of the default toolbar into "ToolbarCollection".
  void SetDefaultToolbarCollection();

  // The option members; each member's name is its option's stored name.
  CTTPtr<COptionNode> Culture;
  CTTPtr<CIntOptionNode> EnableAutoUpdate;
  CTTPtr<CIntOptionNode> StartOnUserLogin;
  CTTPtr<CIntOptionNode> Ludmoor;
  CTTPtr<CIntOptionNode> DefaultBrowser;
  CTTPtr<COptionNode> Presentation_form;
  CTTPtr<CIntOptionNode> MemorizeWindow;
  CTTPtr<CIntOptionNode> ItemsPerPage;
  CTTPtr<CIntOptionNode> ShowBalloonWhenSuccess;
  CTTPtr<CIntOptionNode> ShowBalloonWhenFailed;
  CTTPtr<CIntOptionNode> ShowFullFileName;
  CTTPtr<CIntOptionNode> CollapseFileName;
  CTTPtr<CIntOptionNode> ShowBanner;
  CTTPtr<COptionNode> Skin;
  CTTPtr<COptionNode> Event_form;
  CTTPtr<COptionNode> EventLogOutput;
  CTTPtr<CIntOptionNode> VisibleEventsCount;
  CTTPtr<CIntOptionNode> SaveEventsInFile;
  CTTPtr<CIntOptionNode> FileSizeEvents;
  CTTPtr<CIntOptionNode> SeverityEvents;
  CTTPtr<CIntOptionNode> ShowEventsInProfile;
  CTTPtr<CIntOptionNode> ShowToolBarInProfile;
  CTTPtr<CIntOptionNode> DoNotShowToolBar;
  CTTPtr<CIntOptionNode> ShowSmallToolBarIcon;
  CTTPtr<CIntOptionNode> ShowLargeToolBarIcon;
  CTTPtr<COptionNode> ToolbarCollection;
  CTTPtr<COptionNode> Notification_form;
  CTTPtr<COptionNode> Empty_mode_definition;
  CTTPtr<COptionNode> Manual_mode_definition;
  CTTPtr<COptionNode> Automatic_mode_definition;
  CTTPtr<COptionNode> NotificationList;
  CTTPtr<COptionNode> BeforeSyncNotification;
  CTTPtr<CIntOptionNode> BeforeSync_man;
  CTTPtr<CIntOptionNode> BeforeSync_aut;
  CTTPtr<COptionNode> AfterSyncNotification;
  CTTPtr<COptionNode> AfterSync_man;
  CTTPtr<COptionNode> AfterSync_aut;
  CTTPtr<COptionNode> ErrorSyncNotification;
  CTTPtr<COptionNode> ErrorSync_man;
  CTTPtr<COptionNode> ErrorSync_aut;
};
