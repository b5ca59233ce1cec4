// CAssociationSettings: the settings of one job, in the tree "Association":
// how the job synchronises, when it runs by itself, which items it takes or
// leaves out, what happens to deleted and replaced files, how it meets
// warnings and errors, how it retries and locks, and which commands it runs
// around a run.
#pragma once

#include "settings/options/BaseSettings.h"
#include "settings/options/CVRTOptionNode.h"
#include "settings/options/IDOptionNode.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/SettingsHandler.h"

inline constexpr CID M_Onusing_WTS_schedulerChanged("M_Onusing_WTS_schedulerChanged");

namespace qv {

// Internal types by which code finds the nodes of a job's tree.
inline constexpr int32_t kInternalTypeJobRoot = 7;
inline constexpr int32_t kInternalTypeSynchronizationPage = 11;
inline constexpr int32_t kInternalTypeSchedulePage = 12;
inline constexpr int32_t kInternalTypeFiltersPage = 13;
inline constexpr int32_t kInternalTypePoliciesPage = 14;
inline constexpr int32_t kInternalTypeErrorsPage = 15;
inline constexpr int32_t kInternalTypeCustomActionsPage = 16;
// The criteria below a filter rule's mask.
inline constexpr int32_t kInternalTypeApplyTo = 17;
inline constexpr int32_t kInternalTypeStatus = 18;
inline constexpr int32_t kInternalTypeAttributes = 19;
inline constexpr int32_t kInternalTypeModificationTime = 20;
inline constexpr int32_t kInternalTypeFileSize = 21;

// The two rules of a fresh permission filter: all files, all folders.
inline constexpr int32_t kDefaultRuleFiles = 0;
inline constexpr int32_t kDefaultRuleFolders = 1;

}  // namespace qv

class CAssociationSettings : public CBaseSettings {
  QV_DECLARE_CLASS(CAssociationSettings, CBaseSettings)
 public:
  // The handlers first: building the tree installs them on its nodes.
  void PostConstruct() override;
  // The folders the options window offered under "winner_tree_id" are never kept.
  int Serialize(CObjectVisitor& visitor) override;

  void CreateRootOption() override;
  void BuildOptionTree() override;
  void InitializeOptions() override;
  // Older error entries become error groups; the warning rows get their kinds back.
  void UpgradeLoadedOptions(COptionNode* loaded) override;
  std::span<const COptionRecord> OptionRecords() const override;
  // "PR_Def": the root or a page node; that page gets its defaults again.
  void SetDefaultOptions(DaValueList& in, DaValueList& out) override;

  // Switching the system task scheduler off removes the job's system task.
  void MOnusing_WTS_schedulerChanged(DaValueList& in, DaValueList& out);

  // Handlers of the tree's nodes, called with positional lists.
  // [filter list] -> [new rule]
  void CreateFilterRule(DaValueList& in, DaValueList& out);
  // [rule], then [rule, 1]
  void OnFilterRuleAdded(DaValueList& in, DaValueList& out);
  // [error list, group] or [error list, PR_SOURCE, stored node] -> [group] or [COMMAND_IGNORE]
  void CreateErrorGroupOption(DaValueList& in, DaValueList& out);
  // [button]
  void OnClick_user_policy_location_Button(DaValueList& in, DaValueList& out);
  void OnClick_WTS_scheduler_Button(DaValueList& in, DaValueList& out);
  // [group], then [group, 1]
  void OnErrorGroupAdded(DaValueList& in, DaValueList& out);
  // The change events of the mode nodes: "PR_Sender" is the node.
  void OnErrorModeChanged(DaValueList& in, DaValueList& out);
  void OnWarningModeChanged(DaValueList& in, DaValueList& out);

  void CreateFilterCriteriaNodes(COptionNode* rule, bool permission);
  // Removes the error groups 1 to 16 below the page node.
  void SetDefaultErrorPage(COptionNode* page);

  // The option members; each member's name is its option's stored name.
  CTTPtr<COptionNode> rename_btn;
  CTTPtr<COptionNode> synchronization_form;
  CTTPtr<COptionNode> schedule_form;
  CTTPtr<COptionNode> filters_form;
  CTTPtr<COptionNode> delete_change_policy_form;
  CTTPtr<COptionNode> errors_form;
  CTTPtr<COptionNode> custom_action_form;
  CTTPtr<CIntOptionNode> collection_state;
  CTTPtr<CIntOptionNode> daylight_saving_time;
  CTTPtr<CIntOptionNode> ntfs_attribute_state;
  CTTPtr<CIntOptionNode> vss_support_state;
  CTTPtr<CIDOptionNode> winner_tree_id;
  CTTPtr<CIntOptionNode> propagate_deletion_state;
  CTTPtr<CIntOptionNode> propagate_modification_state;
  CTTPtr<COptionNode> Schedule;
  CTTPtr<CIntOptionNode> every_time_period_scheduler;
  CTTPtr<CCVRTOptionNode> every_time_period_scheduler_list;
  CTTPtr<CIntOptionNode> when_file_changed_scheduler;
  CTTPtr<CCVRTOptionNode> when_file_changed_scheduler_list;
  CTTPtr<CIntOptionNode> drive_connected_scheduler;
  CTTPtr<CIntOptionNode> after_log_on_scheduler;
  CTTPtr<CIntOptionNode> before_log_out_scheduler;
  CTTPtr<CIntOptionNode> using_idle_scheduler;
  CTTPtr<CCVRTOptionNode> using_idle_scheduler_list;
  CTTPtr<CIntOptionNode> using_WTS_scheduler;
  CTTPtr<COptionNode> WTS_button_scheduler;
  CTTPtr<COptionNode> PermitionFilter;
  CTTPtr<COptionNode> ExclusionFilter;
  CTTPtr<CIntOptionNode> DeletePolicy;
  CTTPtr<CIntOptionNode> delete_from_disk;
  CTTPtr<CIntOptionNode> delete_to_recycle_bin;
  CTTPtr<CIntOptionNode> delete_to_quelvar_location;
  CTTPtr<CIntOptionNode> delete_to_user_location;
  CTTPtr<COptionNode> delete_to_user_location_folder;
  CTTPtr<COptionNode> delete_to_user_location_button;
  CTTPtr<CIntOptionNode> CleanDeletePolicy;
  CTTPtr<CIntOptionNode> clean_delete_nothing;
  CTTPtr<CIntOptionNode> clean_delete_count;
  CTTPtr<CIntOptionNode> clean_delete_count_value;
  CTTPtr<CIntOptionNode> clean_delete_date;
  CTTPtr<CIntOptionNode> clean_delete_date_value;
  CTTPtr<CIntOptionNode> ChangePolicy;
  CTTPtr<CIntOptionNode> change_overwrite;
  CTTPtr<CIntOptionNode> change_to_recycle_bin;
  CTTPtr<CIntOptionNode> change_to_quelvar_location;
  CTTPtr<CIntOptionNode> change_to_user_location;
  CTTPtr<COptionNode> change_to_user_location_folder;
  CTTPtr<COptionNode> change_to_user_location_button;
  CTTPtr<CIntOptionNode> CleanChangePolicy;
  CTTPtr<CIntOptionNode> clean_change_nothing;
  CTTPtr<CIntOptionNode> clean_change_count;
  CTTPtr<CIntOptionNode> clean_change_count_value;
  CTTPtr<CIntOptionNode> clean_change_date;
  CTTPtr<CIntOptionNode> clean_change_date_value;
  CTTPtr<COptionNode> empty_mode_definition;
  CTTPtr<COptionNode> manual_mode_definition;
  CTTPtr<COptionNode> automatic_mode_definition;
  CTTPtr<COptionNode> WarningList;
  CTTPtr<CIntOptionNode> warning_important_file;
  CTTPtr<CCVRTOptionNode> warning_man_important_file;
  CTTPtr<CCVRTOptionNode> warning_aut_important_file;
  CTTPtr<CIntOptionNode> warning_deletion_file;
  CTTPtr<CCVRTOptionNode> warning_man_deletion_file;
  CTTPtr<CCVRTOptionNode> warning_aut_deletion_file;
  CTTPtr<CIntOptionNode> warning_difference_file;
  CTTPtr<CCVRTOptionNode> warning_man_difference_file;
  CTTPtr<CCVRTOptionNode> warning_aut_difference_file;
  CTTPtr<CIntOptionNode> warning_other;
  CTTPtr<CCVRTOptionNode> warning_man_other;
  CTTPtr<CCVRTOptionNode> warning_aut_other;
  CTTPtr<COptionNode> ErrorList;
  CTTPtr<CIntOptionNode> error_group_0;
  CTTPtr<CCVRTOptionNode> man;
  CTTPtr<CCVRTOptionNode> aut;
  CTTPtr<COptionNode> RetryList;
  CTTPtr<CCVRTOptionNode> quantity_retry;
  CTTPtr<CIntOptionNode> wait_before_retry;
  CTTPtr<COptionNode> SessionLockList;
  CTTPtr<CIntOptionNode> using_session_lock;
  CTTPtr<CIntOptionNode> check_timeout_lock;
  CTTPtr<CIntOptionNode> max_timeout_lock;
  CTTPtr<COptionNode> Empty_mode_definition;
  CTTPtr<COptionNode> Manual_mode_definition;
  CTTPtr<COptionNode> Automatic_mode_definition;
  CTTPtr<COptionNode> NotificationList;
  CTTPtr<CIntOptionNode> Use_global_action;
  CTTPtr<COptionNode> BeforeSyncNotification;
  CTTPtr<CIntOptionNode> BeforeSync_man;
  CTTPtr<CIntOptionNode> BeforeSync_aut;
  CTTPtr<COptionNode> AfterSyncNotification;
  CTTPtr<COptionNode> AfterSync_man;
  CTTPtr<COptionNode> AfterSync_aut;
  CTTPtr<COptionNode> ErrorSyncNotification;
  CTTPtr<COptionNode> ErrorSync_man;
  CTTPtr<COptionNode> ErrorSync_aut;
  CTTPtr<CSettingsHandler> m_FilterRuleAddedHandler;
  CTTPtr<CSettingsHandler> m_FilterRuleCreator;
  CTTPtr<CSettingsHandler> m_ErrorGroupCreator;
  CTTPtr<CSettingsHandler> m_WTSButtonHandler;
  CTTPtr<CSettingsHandler> m_UserLocationButtonHandler;
  CTTPtr<CSettingsHandler> m_ErrorGroupAddedHandler;
  CTTPtr<CSettingsHandler> m_ErrorModeHandler;
  CTTPtr<CSettingsHandler> m_WarningModeHandler;
  CWPtr m_wpOwner;  // the job (CSlnDoAssocSync); none until it takes the settings

 private:
  void ResetSynchronizationPage();
  void ResetFilters(COptionNode* page);
  // Puts the permanent group back where a merge took it out.
  void KeepPermanentErrorGroup();
  void UpgradeErrorGroups(COptionNode* loaded);
  // The owner hears every warning mode and the modes of every error group.
  void FollowModeNodes();
  void FollowErrorGroupModes(COptionNode* group);
  void TellOwner(const DaValueList& in, const CID& event);
};

// A new group node "error_group_<group>" with its "man" and "aut" actions;
// none when a node cannot be made.
COptionNodePtr CreateErrorGroupNode(int32_t group);
// Adds the default rule of that kind to the permission filter.
void CreateDefaultPermitionFilterNode(COptionNode* filterList, int32_t kind);
