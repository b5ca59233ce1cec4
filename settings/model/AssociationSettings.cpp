/*
 * Sets up the options of a job: their pages, handlers, choices and defaults. PostConstruct binds
 * the handlers, CreateRootOption makes the options from the records and gives some their starting
 * values, BuildOptionTree attaches the handlers and links the pages, and InitializeOptions adds
 * choice lists and input patterns. The internal types that BuildOptionTree stamps on the page
 * nodes are what SetDefaultOptions later reads to find the records to restore.
 * UpgradeLoadedOptions brings the error groups and warning rows of loaded settings into the
 * expected form.
 */
#include "settings/model/AssociationSettings.h"

#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "settings/model/JobOptionLists.h"
#include "settings/model/JobOptionTable.h"
#include "settings/model/SettingsKeys.h"

namespace {

// One to three digits: "0", "007" and "999" pass, while an empty text, "1000" and "-5" do not.
constexpr const char* kUpToThreeDigits = R"(^(\d|\d\d|\d\d\d)$)";
// At least one digit, with no limit on the length; the pattern alone sets no upper bound for the
// number.
constexpr const char* kDigits = R"(^\d+$)";

// "empty_mode_definition" heads both the warning and the error rows; it is
// linked to the error list last, so that list is its parent.
const qv::COptionPageLink kJobPageTree[] = {
    {nullptr,
     {"rename_btn", "synchronization_form", "schedule_form", "filters_form",
      "delete_change_policy_form", "errors_form", "custom_action_form", "collection_state"}},
    {"synchronization_form",
     {"daylight_saving_time", "ntfs_attribute_state", "vss_support_state", "winner_tree_id",
      "propagate_deletion_state", "propagate_modification_state"}},
    {"schedule_form", {"Schedule"}},
    {"Schedule",
     {"drive_connected_scheduler", "every_time_period_scheduler", "when_file_changed_scheduler",
      "using_idle_scheduler", "after_log_on_scheduler", "before_log_out_scheduler",
      "using_WTS_scheduler"}},
    {"every_time_period_scheduler", {"every_time_period_scheduler_list"}},
    {"when_file_changed_scheduler", {"when_file_changed_scheduler_list"}},
    {"using_idle_scheduler", {"using_idle_scheduler_list"}},
    {"using_WTS_scheduler", {"WTS_button_scheduler"}},
    {"filters_form", {"PermitionFilter", "ExclusionFilter"}},
    {"delete_change_policy_form",
     {"DeletePolicy", "CleanDeletePolicy", "ChangePolicy", "CleanChangePolicy"}},
    {"DeletePolicy",
     {"delete_from_disk", "delete_to_recycle_bin", "delete_to_quelvar_location",
      "delete_to_user_location"}},
    {"delete_to_user_location",
     {"delete_to_user_location_folder", "delete_to_user_location_button"}},
    {"CleanDeletePolicy", {"clean_delete_nothing", "clean_delete_count", "clean_delete_date"}},
    {"clean_delete_count", {"clean_delete_count_value"}},
    {"clean_delete_date", {"clean_delete_date_value"}},
    {"ChangePolicy",
     {"change_overwrite", "change_to_recycle_bin", "change_to_quelvar_location",
      "change_to_user_location"}},
    {"change_to_user_location",
     {"change_to_user_location_folder", "change_to_user_location_button"}},
    {"CleanChangePolicy", {"clean_change_nothing", "clean_change_count", "clean_change_date"}},
    {"clean_change_count", {"clean_change_count_value"}},
    {"clean_change_date", {"clean_change_date_value"}},
    {"errors_form", {"WarningList", "ErrorList", "RetryList", "SessionLockList"}},
    {"WarningList",
     {"empty_mode_definition", "warning_important_file", "warning_deletion_file",
      "warning_difference_file", "warning_other"}},
    {"empty_mode_definition", {"manual_mode_definition", "automatic_mode_definition"}},
    {"warning_important_file", {"warning_man_important_file", "warning_aut_important_file"}},
    {"warning_deletion_file", {"warning_man_deletion_file", "warning_aut_deletion_file"}},
    {"warning_difference_file", {"warning_man_difference_file", "warning_aut_difference_file"}},
    {"warning_other", {"warning_man_other", "warning_aut_other"}},
    {"ErrorList", {"empty_mode_definition", "error_group_0"}},
    {"error_group_0", {"man", "aut"}},
    {"RetryList", {"quantity_retry", "wait_before_retry"}},
    {"SessionLockList", {"using_session_lock", "check_timeout_lock", "max_timeout_lock"}},
    {"custom_action_form", {"NotificationList"}},
    {"NotificationList",
     {"Use_global_action", "Empty_mode_definition", "BeforeSyncNotification",
      "ErrorSyncNotification", "AfterSyncNotification"}},
    {"Empty_mode_definition", {"Manual_mode_definition", "Automatic_mode_definition"}},
    {"BeforeSyncNotification", {"BeforeSync_man", "BeforeSync_aut"}},
    {"ErrorSyncNotification", {"ErrorSync_man", "ErrorSync_aut"}},
    {"AfterSyncNotification", {"AfterSync_man", "AfterSync_aut"}},
};

// The warning rows and the kind each stands for.
constexpr const char* kWarningRows[] = {"warning_important_file", "warning_deletion_file",
                                        "warning_difference_file", "warning_other"};

// The options page whose records a page node restores; 0 for the whole tree,
// -1 for none.
int32_t JobPageOfInternalType(int32_t internalType) {
  // Unlike in the application settings, the root answers 0 and means all pages. A node that is no
  // page therefore needs the separate answer -1, and callers must test for 0 or more, not for
  // non-zero.
  switch (internalType) {
    case qv::kInternalTypeJobRoot:
      return 0;
    case qv::kInternalTypeSynchronizationPage:
      return 1;
    case qv::kInternalTypeSchedulePage:
      return 2;
    case qv::kInternalTypeFiltersPage:
      return 3;
    case qv::kInternalTypePoliciesPage:
      return 4;
    case qv::kInternalTypeErrorsPage:
      return 5;
    case qv::kInternalTypeCustomActionsPage:
      return 6;
    default:
      return -1;
  }
}

}  // namespace

std::span<const COptionRecord> CAssociationSettings::OptionRecords() const {
  return qv::JobOptionRecords();
}

// BuildOptionTree hands these handlers to the nodes, so they must exist before anything builds the
// tree. Binding them ahead of the base class's PostConstruct ensures this even if the tree is
// built in there.
void CAssociationSettings::PostConstruct() {
  m_FilterRuleAddedHandler = CSettingsHandler::Bind(this, &CAssociationSettings::OnFilterRuleAdded);
  m_FilterRuleCreator = CSettingsHandler::Bind(this, &CAssociationSettings::CreateFilterRule);
  m_ErrorGroupCreator = CSettingsHandler::Bind(this, &CAssociationSettings::CreateErrorGroupOption);
  m_WTSButtonHandler =
      CSettingsHandler::Bind(this, &CAssociationSettings::OnClick_WTS_scheduler_Button);
  m_UserLocationButtonHandler =
      CSettingsHandler::Bind(this, &CAssociationSettings::OnClick_user_policy_location_Button);
  m_ErrorGroupAddedHandler = CSettingsHandler::Bind(this, &CAssociationSettings::OnErrorGroupAdded);
  m_ErrorModeHandler = CSettingsHandler::Bind(this, &CAssociationSettings::OnErrorModeChanged);
  m_WarningModeHandler = CSettingsHandler::Bind(this, &CAssociationSettings::OnWarningModeChanged);
  CBaseSettings::PostConstruct();
}

// The children of winner_tree_id are removed before the base class visits the options, so the
// visitor does not meet them. This changes the live object: whoever needs those children after a
// serialisation has to create them again.
int CAssociationSettings::Serialize(CObjectVisitor& visitor) {
  winner_tree_id->RemoveAllChildNodes();
  return CBaseSettings::Serialize(visitor);
}

// The options made by ApplyOptionRecords are used right below without a null check, so that call
// has to stay ahead of the values, choices and patterns.
void CAssociationSettings::CreateRootOption() {
  SetUpRoot(qv::kInternalTypeJobRoot, "Association", CID("option_association"),
            qv::kNodeTypeJobRoot);
  ApplyOptionRecords();
  // The starting direction is set in code here and again in ResetSynchronizationPage; change both
  // together, or a reset page will differ from a new job.
  winner_tree_id->SetIDValue(DIRECTION_OMBRIX);
  every_time_period_scheduler_list->SetChoices(GetSchedulePeriodList().Peek());
  when_file_changed_scheduler_list->SetChoices(GetScheduleDelayList().Peek());
  using_idle_scheduler_list->SetChoices(GetScheduleDelayList().Peek());
  // The four limits for kept copies, by count and by date, share one rule: a whole number from 0
  // to 999.
  for (CIntOptionNode* field :
       {clean_delete_count_value.GetSafeFuncPtr(), clean_delete_date_value.GetSafeFuncPtr(),
        clean_change_count_value.GetSafeFuncPtr(), clean_change_date_value.GetSafeFuncPtr()})
    field->SetValidationPattern(kUpToThreeDigits);
}

void CAssociationSettings::BuildOptionTree() {
  WTS_button_scheduler->SetClickHandler(m_WTSButtonHandler.Peek());
  // Both filter lists share one pair of handlers, so the handlers cannot take for granted which of
  // the two lists a rule belongs to.
  for (COptionNode* filter : {PermitionFilter.GetSafeFuncPtr(), ExclusionFilter.GetSafeFuncPtr()}) {
    filter->m_wpChildAddedHandler.Assign(m_FilterRuleAddedHandler.Peek());
    filter->m_wpNewChildHandler.Assign(m_FilterRuleCreator.Peek());
  }
  // The entries of these three lists vary from job to job, so the lists carry merge flags for
  // taking over children and for dropping missing ones.
  for (COptionNode* list : {PermitionFilter.GetSafeFuncPtr(), ExclusionFilter.GetSafeFuncPtr(),
                            ErrorList.GetSafeFuncPtr()})
    list->m_nListMergeMode = COptionNode::kMergeChildren | COptionNode::kMergeRemovesMissing;
  // The delete and the change policy each have a folder button, and both lead to the same click
  // handler, which must find out for itself which one was pressed.
  for (COptionNode* button : {delete_to_user_location_button.GetSafeFuncPtr(),
                              change_to_user_location_button.GetSafeFuncPtr()})
    button->SetClickHandler(m_UserLocationButtonHandler.Peek());
  // The handlers are attached before LinkPageTree hangs "error_group_0" under the list, so the
  // list already has them when its first group arrives.
  ErrorList->m_wpNewChildHandler.Assign(m_ErrorGroupCreator.Peek());
  ErrorList->m_wpChildAddedHandler.Assign(m_ErrorGroupAddedHandler.Peek());

  // These types tie a page node to its records: JobPageOfInternalType turns them into page
  // numbers. A new page needs a type here and a case there, or its defaults cannot be restored.
  synchronization_form->m_nInternalType = qv::kInternalTypeSynchronizationPage;
  schedule_form->m_nInternalType = qv::kInternalTypeSchedulePage;
  filters_form->m_nInternalType = qv::kInternalTypeFiltersPage;
  delete_change_policy_form->m_nInternalType = qv::kInternalTypePoliciesPage;
  errors_form->m_nInternalType = qv::kInternalTypeErrorsPage;
  custom_action_form->m_nInternalType = qv::kInternalTypeCustomActionsPage;
  // The table holds both "empty_mode_definition" on the errors page and "Empty_mode_definition" on
  // the custom actions page. They are different options, so the case of the names matters.
  LinkPageTree(kJobPageTree);
  // The source keeps a subscriber once, however often the tree is rebuilt.
  AddEventHandler(using_WTS_scheduler.GetSafeFuncPtr(), M_Onusing_WTS_schedulerChanged, this);
  // Comes last, when the nodes are already linked into their pages.
  FollowModeNodes();
}

// The error and warning lists are given a function that supplies the action list, not a finished
// list, because the choices are meant for the options below them and not for the lists themselves.
void CAssociationSettings::InitializeOptions() {
  InitializeVirtualChildrenOptionsForEach(ErrorList.GetSafeFuncPtr(),
                                          [] { return CSPtr(GetErrorActionList()); });
  InitializeVirtualChildrenOptionsForEach(WarningList.GetSafeFuncPtr(),
                                          [] { return CSPtr(GetWarningActionList()); });
  quantity_retry->SetChoices(GetRetryCountList().Peek());
  // The wait is limited to three digits, so at most 999, while the two lock timeouts below accept
  // a number of any length.
  wait_before_retry->SetValidationPattern(kUpToThreeDigits);
  check_timeout_lock->SetValidationPattern(kDigits);
  max_timeout_lock->SetValidationPattern(kDigits);
}

// The permanent error group is secured first, so UpgradeErrorGroups can work on a list that has
// it. The warning rows are then numbered anew, whatever values were loaded for them.
void CAssociationSettings::UpgradeLoadedOptions(COptionNode* loaded) {
  KeepPermanentErrorGroup();
  UpgradeErrorGroups(loaded);
  // A row's kind is its position in kWarningRows: "warning_important_file" gets 0 and
  // "warning_other" gets 3. Reordering that table therefore changes the stored kinds. A row that
  // is missing or is no integer option is passed over.
  for (int32_t kind = 0; kind < static_cast<int32_t>(std::size(kWarningRows)); ++kind)
    if (auto* row = dynamic_cast<CIntOptionNode*>(OptionNode(kWarningRows[kind])))
      row->SetIntValue(kind);
}

// Restores the page whose node is passed in. The general part takes the defaults from the records;
// the errors, filters and synchronization pages also have content or values that need a step of
// their own. A value that is no option node changes nothing.
void CAssociationSettings::SetDefaultOptions(DaValueList& in, DaValueList&) {
  DaValue pageValue;
  if (!RequiredDef(in, pageValue)) return;
  COptionNode* pageNode = qv::OptionNodeOf(pageValue);
  if (!pageNode) return;
  const int32_t page = JobPageOfInternalType(pageNode->m_nInternalType);
  // The error page's own step runs before the record defaults, so where both set the same option,
  // the record default stays.
  if (pageNode->m_nInternalType == qv::kInternalTypeErrorsPage) SetDefaultErrorPage(pageNode);
  // The root gives page 0 and passes true, covering the whole tree; the schedule page gives 2 and
  // false. With -1 no records are applied.
  if (page >= 0) ApplyRecordDefaults(pageNode, page, page == 0);
  // Runs after the record defaults, so the values set here win over them. The root shares the
  // filter reset with the filters page, because it restores all pages at once.
  switch (pageNode->m_nInternalType) {
    case qv::kInternalTypeJobRoot:
    case qv::kInternalTypeFiltersPage:
      ResetFilters(pageNode);
      break;
    case qv::kInternalTypeSynchronizationPage:
      ResetSynchronizationPage();
      break;
    default:
      break;
  }
}

// Sets the direction back to its starting value and switches both propagation options on. The
// synchronization_form node must already be built, since the members are used unchecked.
void CAssociationSettings::ResetSynchronizationPage() {
  winner_tree_id->SetIDValue(DIRECTION_OMBRIX);
  propagate_deletion_state->SetIntValue(1);
  propagate_modification_state->SetIntValue(1);
}
