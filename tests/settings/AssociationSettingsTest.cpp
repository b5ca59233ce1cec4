/*
 * Checks the option tree of one job from creation to reload: the nodes a new job holds, saving to
 * XML and reading back, restoring defaults, numbering filter rules, creating error groups, and
 * taking over stored trees, including an older form of the error list. The fixture builds a fresh
 * job for its tests, and these change nodes through the job's members, its command interface or
 * the m_Options property, then look at values, child names or a rendered tree. Many checks depend
 * on defaults, so a test first moves a value away from its default when it wants to see a reset.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SettingsFile.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/JobOptionLists.h"
#include "settings/model/JobOptionTable.h"
#include "settings/model/SettingsKeys.h"
#include "settings/options/FileMaskNode.h"
#include "tests/settings/OptionTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

class AssociationSettingsTest : public ::testing::Test {
 protected:
  // The context is declared before the job, so it already exists while the job is built and the
  // first test can check that building it raised no error.
  ScopedErrorContext context;
  CTTPtr<CAssociationSettings> settings = NewSettings<CAssociationSettings>();
  // A plain pointer into settings, which holds the reference; it is valid for as long as the
  // fixture lives.
  CAssociationSettings* job = settings.Peek();

  // Goes through the job's command interface. The list carries the parameter key, then its value,
  // then the command, so a list without the first two is a reset without a node, as a later test
  // sends.
  void RestoreDefaults(COptionNode* page) {
    DaValueList in{PR_Def, DaValue::Strong(page), M_SetDefaultOptions}, out;
    Invoke(job, in, out);
  }
  // Passes the list node itself and the group number, the same pair that CreateErrorGroupOption is
  // tested with further down.
  COptionNodePtr AddErrorGroup(int32_t group) {
    const DaValueList arguments{DaValue::Strong(job->ErrorList.Peek()), group};
    return job->ErrorList->AddNewChild(&arguments, nullptr);
  }
  // Finds a node at any depth below the root. The smart pointer is a temporary, so the result
  // stays usable because the tree still holds the node.
  COptionNode* Node(const char* name) { return job->Options()->GetByName(name).Peek(); }
  static std::vector<std::string> ChildNames(COptionNode* node) {
    std::vector<std::string> names;
    for (const COptionNodePtr& child : node->ChildNodes())
      names.push_back(child.Peek()->NameText());
    return names;
  }
  // The node must be a CIntOptionNode, because the cast gives null for another class and the
  // result is used directly.
  static int64_t IntOf(COptionNode* node) {
    return dynamic_cast<CIntOptionNode*>(node)->IntValue();
  }
  // No arguments are needed: the list chooses the name of the new rule from its own value.
  COptionNodePtr AddRule(COptionNode* list) { return list->AddNewChild(nullptr, nullptr); }
  // A failed save is recorded but does not stop the function, so the caller has to check the
  // returned object for null before using it.
  CTTPtr<CAssociationSettings> SavedAndReadBack() {
    const ScratchFolder scratch;
    const std::string file = scratch / "job.xml";
    EXPECT_TRUE(SaveObjectToXmlFile(job, file));
    return CTTPtr<CAssociationSettings>(LoadObjectFromXmlFile(file));
  }
};

// For these two names the node class is not compared with the record. The first is checked on its
// own below, against C_CIntOptionNode.
const std::set<std::string> kOptionsOfAnotherNodeClass = {"BeforeSync_man", "BeforeSync_aut"};

TEST_F(AssociationSettingsTest, ANewJobHoldsItsNinetyFiveOptionsAtTheirRecordsInThePageTree) {
  ASSERT_FALSE(context.HasError());
  ASSERT_EQ(job->GetOptionCount(), 95);
  for (const COptionRecord& record : JobOptionRecords()) {
    // Adds the record's name to a failure message, since the checks in the loop look alike for
    // each record.
    SCOPED_TRACE(record.name);
    COptionNode* node = job->OptionNode(record.name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ValueText(), record.defaultValue);
    EXPECT_EQ(node->m_nNodeType, record.nodeType);
    EXPECT_EQ(node->m_cidCaption, record.captionKey);
    EXPECT_EQ(node->m_cidDescription, record.descriptionKey);
    // The change event key is built from the option's name: BeforeSync_man gives
    // M_OnBeforeSync_manChanged. Renaming an option therefore changes its event key too.
    EXPECT_EQ(node->m_cidChangeEvent, CID("M_On" + std::string(record.name) + "Changed"));
    if (!kOptionsOfAnotherNodeClass.count(record.name)) {
      EXPECT_EQ(node->GetClassKey(), record.nodeClass);
    }
    // The lookup through the page tree must end at the same node object as the lookup by record,
    // which shows that the node really hangs in the tree and is not a detached copy.
    EXPECT_EQ(Node(record.name), node);
  }
  EXPECT_EQ(job->winner_tree_id->IDValue(), DIRECTION_OMBRIX);
  EXPECT_EQ(job->winner_tree_id->ValueText().size(), 32u);
  EXPECT_EQ(job->collection_state->IntValue(), 896);
  EXPECT_EQ(job->BeforeSync_man->GetClassKey(), C_CIntOptionNode);

  COptionNode* root = job->Options();
  EXPECT_EQ(root->m_nNodeType, 32);
  EXPECT_EQ(root->m_nInternalType, kInternalTypeJobRoot);
  EXPECT_EQ(root->m_cidCaption, CID("option_association"));
  // NamesOf writes a node as its name followed by its children in braces, so one comparison covers
  // both nesting and order. The literals join into one string, which is why some names are split
  // across two lines.
  EXPECT_EQ(
      NamesOf(root),
      "Association{rename_btn,"
      "synchronization_form{daylight_saving_time,ntfs_attribute_state,vss_support_state,winner_"
      "tree_id,"
      "propagate_deletion_state,propagate_modification_state},"
      "schedule_form{Schedule{drive_connected_scheduler,every_time_period_scheduler{"
      "every_time_period_scheduler_list{1,2,5,10,30,60,180,360,1440,10080,43200}},"
      "when_file_changed_scheduler{when_file_changed_scheduler_list{0,1,3,5,10,15,20,25,30,45,60}},"
      "using_idle_scheduler{using_idle_scheduler_list{0,1,3,5,10,15,20,25,30,45,60}},"
      "after_log_on_scheduler,before_log_out_scheduler,using_WTS_scheduler{WTS_button_scheduler}}},"
      "filters_form{PermitionFilter,ExclusionFilter},"
      "delete_change_policy_form{DeletePolicy{delete_from_disk,delete_to_recycle_bin,"
      "delete_to_quelvar_location,delete_to_user_location{delete_to_user_location_folder,"
      "delete_to_user_location_button}},CleanDeletePolicy{clean_delete_nothing,"
      "clean_delete_count{clean_delete_count_value},clean_delete_date{clean_delete_date_value}},"
      "ChangePolicy{change_overwrite,change_to_recycle_bin,change_to_quelvar_location,"
      "change_to_user_location{change_to_user_location_folder,change_to_user_location_button}},"
      "CleanChangePolicy{clean_change_nothing,clean_change_count{clean_change_count_value},"
      "clean_change_date{clean_change_date_value}}},"
      "errors_form{WarningList{empty_mode_definition{manual_mode_definition,automatic_mode_"
      "definition},"
      "warning_important_file{warning_man_important_file{Cancel,Stop,Ignore,Exclude},"
      "warning_aut_important_file{Cancel,Stop,Ignore,Exclude}},"
      "warning_deletion_file{warning_man_deletion_file{Cancel,Stop,Ignore,Exclude},"
      "warning_aut_deletion_file{Cancel,Stop,Ignore,Exclude}},"
      "warning_difference_file{warning_man_difference_file{Cancel,Stop,Ignore,Exclude},"
      "warning_aut_difference_file{Cancel,Stop,Ignore,Exclude}},"
      "warning_other{warning_man_other{Cancel,Stop,Ignore,Exclude},warning_aut_other{Cancel,Stop,"
      "Ignore,Exclude}}},"
      "ErrorList{empty_mode_definition{manual_mode_definition,automatic_mode_definition},"
      "error_group_0{man{Cancel,Stop,Skip,AutoRetry},aut{Cancel,Stop,Skip,AutoRetry}}},"
      "RetryList{quantity_retry{DoNotRetry,1,2,3,5,10,50,100,Unlimited},wait_before_retry},"
      "SessionLockList{using_session_lock,check_timeout_lock,max_timeout_lock}},"
      "custom_action_form{NotificationList{Use_global_action,Empty_mode_definition{Manual_mode_"
      "definition,"
      "Automatic_mode_definition},BeforeSyncNotification{BeforeSync_man,BeforeSync_aut},"
      "ErrorSyncNotification{ErrorSync_man,ErrorSync_aut},AfterSyncNotification{AfterSync_man,"
      "AfterSync_aut}}},"
      "collection_state}");
  // One header row serves both tables and belongs to the error list.
  EXPECT_EQ(job->WarningList->GetChildNodeByIndex(0).Peek(), job->empty_mode_definition.Peek());
  // The shared row is a child of both lists but has a single parent. Code that walks upwards from
  // it arrives at the error list even when it came from the warnings.
  EXPECT_EQ(job->empty_mode_definition->GetParent().Peek(), job->ErrorList.Peek());
  EXPECT_EQ(job->synchronization_form->m_nInternalType, kInternalTypeSynchronizationPage);
  EXPECT_EQ(job->custom_action_form->m_nInternalType, kInternalTypeCustomActionsPage);
}

TEST_F(AssociationSettingsTest, ChoicesAreTheSharedListsAndPatternsGuardTheNumberFields) {
  // These compare addresses, not contents: the choice lists exist once and the nodes point at
  // them. A changed entry would therefore show in each node that uses the list, and in other jobs,
  // as the second job below confirms.
  EXPECT_EQ(job->every_time_period_scheduler_list->GetChildList(), GetSchedulePeriodList().Peek());
  EXPECT_EQ(job->using_idle_scheduler_list->GetChildList(), GetScheduleDelayList().Peek());
  EXPECT_EQ(job->warning_aut_other->GetChildList(), GetWarningActionList().Peek());
  EXPECT_EQ(job->aut->GetChildList(), GetErrorActionList().Peek());
  EXPECT_EQ(job->quantity_retry->GetChildList(), GetRetryCountList().Peek());
  EXPECT_EQ(NewSettings<CAssociationSettings>()->man->GetChildList(), GetErrorActionList().Peek());

  // Indexes start at zero, so 8 is the ninth and last entry after DoNotRetry, 1, 2, 3, 5, 10, 50
  // and 100.
  COptionNodePtr unlimited = job->quantity_retry->GetChildNodeByIndex(8);
  ASSERT_NE(unlimited.Peek(), nullptr);
  EXPECT_EQ(unlimited->NameText(), "Unlimited");
  EXPECT_EQ(IntOf(unlimited.Peek()), -1);
  EXPECT_EQ(unlimited->m_cidCaption, CID("option_unlimited"));
  EXPECT_EQ(unlimited->m_nNodeType, kNodeTypeListEntry);

  // One to three digits pass, so 0 and 999 are accepted while 1000, a sign and an empty text are
  // not.
  const std::string threeDigits = R"(^(\d|\d\d|\d\d\d)$)";
  for (COptionNode* field : {job->clean_delete_count_value.Peek(),
                             job->clean_change_date_value.Peek(), job->wait_before_retry.Peek()})
    EXPECT_EQ(field->GetValidationPattern(), threeDigits);
  // This field takes any number of digits but still needs at least one.
  EXPECT_EQ(job->max_timeout_lock->GetValidationPattern(), R"(^\d+$)");
}

// Sets up each kind of change a save must carry: added rules, an added group, plain values, and
// text with characters that XML has to escape. The child under winner_tree_id is the exception,
// since it must not stay.
TEST_F(AssociationSettingsTest, WrittenAndReadBackTheJobKeepsEveryValue) {
  CreateDefaultPermitionFilterNode(job->PermitionFilter.Peek(), kDefaultRuleFiles);
  CreateDefaultPermitionFilterNode(job->PermitionFilter.Peek(), kDefaultRuleFolders);
  // On an untouched exclusion list the first rule gets the name 2, not 1, which is why the reread
  // job is asked for "2" below.
  const COptionNodePtr exclusion = AddRule(job->ExclusionFilter.Peek());
  GetFileMaskNode(exclusion.Peek())->SetValue("*.tmp");
  // A new job has only error_group_0, so group 11 must be added before its action can be set.
  AddErrorGroup(11);
  job->ErrorList->GetByName("error_group_11")->GetByName("aut")->SetValue("2");
  job->propagate_deletion_state->SetValue("1");
  // The node is an integer node by class, yet its text must hold a whole command line, quotes
  // included.
  job->BeforeSync_man->SetValue("notify-send \"before\"");
  job->winner_tree_id->AddChildNode(MakeNode(C_COptionNode, "a folder tree").Peek());

  CTTPtr<CAssociationSettings> reread = SavedAndReadBack();
  ASSERT_NE(reread.Peek(), nullptr);
  ASSERT_FALSE(context.HasError());
  COptionNodePtr found;
  // Compares the reread tree with the live one, and prints both when they differ, since the result
  // alone would not show where.
  EXPECT_TRUE(reread->Options()->IsEquivalent(job->Options(), false, found, {}))
      << RenderTree(reread->Options()) << "\n"
      << RenderTree(job->Options());
  // This looks at the job that was saved, not at the reread one: after the save, the live node no
  // longer has the child that was added above.
  EXPECT_TRUE(job->winner_tree_id->ChildNodes().empty());
  EXPECT_EQ(reread->BeforeSync_man->ValueText(), "notify-send \"before\"");
  EXPECT_EQ(GetFileMaskNode(reread->ExclusionFilter->GetByName("2").Peek())->ValueText(), "*.tmp");
  // The node type must return as well as the values, because it marks the group as an added one.
  EXPECT_EQ(reread->ErrorList->GetByName("error_group_11")->m_nNodeType, kNodeTypeAddedErrorGroup);
  // The member must point at the node inside the loaded list. If it kept a node from construction,
  // changes through the member would miss the tree.
  EXPECT_EQ(reread->error_group_0->GetParent().Peek(), reread->ErrorList.Peek());
}

// ---- Restoring the defaults page by page ----

struct PageReset {
  // Null stands for the root, which resets the whole job.
  const char* page;
  // The value expected of both propagate options. It is true for the synchronization page alone; a
  // reset of the whole job leaves both at 0.
  bool propagatesAfterwards;
  // Says whether DeletePolicy returns from 0 to its default of 2.
  bool policiesBackToDefault;
  // When true, the lists hold the two default permission rules and no exclusion rule; when false,
  // the five added permission rules remain.
  bool filtersBackToDefault;
};

// GoogleTest finds this function through the namespace of the type and uses it to print the
// parameter. It also covers the null page, which must not be streamed as text.
void PrintTo(const PageReset& reset, std::ostream* out) {
  *out << (reset.page ? reset.page : "the whole job");
}

// TEST_P needs a class that is both a fixture and a parameter source, so the shared fixture is
// combined with the interface here.
class PageResets : public AssociationSettingsTest,
                   public ::testing::WithParamInterface<PageReset> {};

TEST_P(PageResets, EachPageRestoresOnlyItsOwnRecords) {
  const PageReset& reset = GetParam();
  // Values leave their defaults first. Without that, a page that restores nothing could not be
  // told from one that restores too much.
  job->DeletePolicy->SetValue("0");
  // A new job starts with an empty permission list, so exactly five rules are expected wherever
  // the filters are left alone.
  for (int i = 0; i < 5; ++i) AddRule(job->PermitionFilter.Peek());
  AddRule(job->ExclusionFilter.Peek());
  job->propagate_deletion_state->SetValue("0");

  RestoreDefaults(reset.page ? Node(reset.page) : job->Options());
  ASSERT_FALSE(context.HasError());

  EXPECT_EQ(job->propagate_deletion_state->IntValue(), reset.propagatesAfterwards ? 1 : 0);
  EXPECT_EQ(job->propagate_modification_state->IntValue(), reset.propagatesAfterwards ? 1 : 0);
  // Text and number are read through different calls and must agree, so a reset that updates just
  // one of them is noticed.
  EXPECT_EQ(job->DeletePolicy->ValueText(), reset.policiesBackToDefault ? "2" : "0");
  EXPECT_EQ(job->DeletePolicy->IntValue(), reset.policiesBackToDefault ? 2 : 0);
  if (!reset.filtersBackToDefault) {
    EXPECT_EQ(job->PermitionFilter->ChildNodes().size(), 5u);
    return;
  }
  // The five added rules are gone and numbering starts again. The value of the list is the number
  // of its last rule, so it reads 2 after two rules, and the next rule would become 3.
  EXPECT_EQ(ChildNames(job->PermitionFilter.Peek()), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(job->PermitionFilter->ValueText(), "2");
  EXPECT_TRUE(job->ExclusionFilter->ChildNodes().empty());
  for (const auto& [name, mask, applyTo] : {std::tuple{"1", "*.*", 1}, std::tuple{"2", "*", 2}}) {
    SCOPED_TRACE(name);
    COptionNode* maskNode = GetFileMaskNode(job->PermitionFilter->GetByName(name).Peek()).Peek();
    ASSERT_NE(maskNode, nullptr);
    EXPECT_EQ(maskNode->NameText(), "Filter Mask");
    EXPECT_EQ(maskNode->ValueText(), mask);
    EXPECT_EQ(IntOf(maskNode->GetByName("Apply_to").Peek()), applyTo);
    EXPECT_EQ(IntOf(maskNode->GetByName("Hidden").Peek()), 2);
  }
}

// The first row resets the root and the next four a page each. Schedule and ErrorList are nodes
// inside a page, and resetting them must leave the checked values as they are.
INSTANTIATE_TEST_SUITE_P(Cases, PageResets,
                         ::testing::Values(PageReset{nullptr, false, true, true},
                                           PageReset{"synchronization_form", true, false, false},
                                           PageReset{"schedule_form", false, false, false},
                                           PageReset{"filters_form", false, false, true},
                                           PageReset{"delete_change_policy_form", false, true,
                                                     false},
                                           PageReset{"Schedule", false, false, false},
                                           PageReset{"ErrorList", false, false, false}),
                         [](const ::testing::TestParamInfo<PageReset>& param) {
                           // GoogleTest accepts just letters, digits and underscores in these
                           // names, so the null page gets a word of its own instead of the phrase
                           // PrintTo uses.
                           return std::string(param.param.page ? param.param.page : "WholeJob");
                         });

TEST_F(AssociationSettingsTest, TheErrorsPageDropsTheAddedGroupsAndKeepsTheRest) {
  AddErrorGroup(3);
  AddErrorGroup(16);
  // These two nodes are put in directly, without going through the list's own creation. They
  // survive the reset, as does permanent group 0, while groups 3 and 16 are dropped.
  job->ErrorList->AddChildNode(MakeNode(C_COptionNode, "error_group_17").Peek());
  job->ErrorList->AddChildNode(MakeNode(C_COptionNode, "notes").Peek());
  job->aut->SetValue("1");
  job->quantity_retry->SetValue("-1");
  job->warning_man_other->SetValue("3");

  RestoreDefaults(job->errors_form.Peek());
  ASSERT_FALSE(context.HasError());
  EXPECT_EQ(ChildNames(job->ErrorList.Peek()),
            (std::vector<std::string>{"empty_mode_definition", "error_group_0", "error_group_17",
                                      "notes"}));
  // The page also restores plain values: the automatic action goes from 1 back to 3, the retry
  // count from -1 to 3, and the warning from 3 to 1.
  EXPECT_EQ(job->aut->IntValue(), 3);
  EXPECT_EQ(job->quantity_retry->IntValue(), 3);
  EXPECT_EQ(job->warning_man_other->IntValue(), 1);
}

TEST_F(AssociationSettingsTest, ResettingAnythingButARootOrAPageChangesNothingAndAResetNeedsANode) {
  job->DeletePolicy->SetValue("0");
  // The internal type tells a root or a page from other nodes, so the same node is tried under
  // several other types. DeletePolicy lies outside Schedule and would change only if such a reset
  // reached beyond it.
  for (int32_t internalType : {8, 9, 10, 17, 20}) {
    job->Schedule->m_nInternalType = internalType;
    RestoreDefaults(job->Schedule.Peek());
  }
  EXPECT_EQ(job->DeletePolicy->ValueText(), "0");
  // The command is sent without the parameter pair. That must give exactly one error, which names
  // the missing parameter.
  DaValueList missing{M_SetDefaultOptions}, out;
  Invoke(job, missing, out);
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_TRUE(HasErrorText(context, "PR_Def parameter is not supplied"));
}

// ---- Filter rules ----

TEST_F(AssociationSettingsTest, RulesAreNumberedByTheirListAndFilledWithTheirCriteria) {
  // Each list counts for itself. The exclusion rule is added first and is called 2, yet the
  // permission rule added after it is called 1.
  COptionNodePtr excluded = AddRule(job->ExclusionFilter.Peek());
  COptionNodePtr taken = AddRule(job->PermitionFilter.Peek());
  ASSERT_NE(excluded.Peek(), nullptr);
  EXPECT_EQ(excluded->NameText(), "2");
  EXPECT_EQ(job->ExclusionFilter->ValueText(), "2");
  EXPECT_EQ(taken->NameText(), "1");
  // The starting value of Apply_to depends on the list that creates the rule: 1 for permissions
  // and 0 for exclusions.
  EXPECT_EQ(IntOf(GetFileMaskNode(taken.Peek())->GetByName("Apply_to").Peek()), 1);
  EXPECT_EQ(IntOf(GetFileMaskNode(excluded.Peek())->GetByName("Apply_to").Peek()), 0);
  // A list value that is not a number counts as zero, so the next rule is named 1 instead of
  // failing.
  job->ExclusionFilter->SetValue("many");
  EXPECT_EQ(AddRule(job->ExclusionFilter.Peek())->NameText(), "1");

  COptionNode* rule = taken.Peek();
  EXPECT_EQ(rule->m_nNodeType, kNodeTypeFilterRule);
  EXPECT_EQ(rule->m_nCollapsibleState, 1);
  EXPECT_EQ(rule->ValueText(), "");
  COptionNode* mask = GetFileMaskNode(rule).Peek();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->m_nNodeType, kNodeTypeChoiceEdit);
  EXPECT_EQ(mask->m_nCollapsibleState, 2);
  EXPECT_EQ(mask->m_cidCaption, CID("option_file_filter"));
  EXPECT_EQ(
      NamesOf(rule),
      "1{Filter Mask{Apply_to{Files_and_folders,Files_only,Folders_only,Folders},"
      "Status{Status_new,Status_changed,Status_deleted},"
      "Attributes{Read_Only{Any,Set,NotSet},Archive{Any,Set,NotSet},Hidden{Any,Set,NotSet},"
      "System{Any,Set,NotSet},Compressed{Any,Set,NotSet},Encrypted{Any,Set,NotSet}},"
      "Modification_time{MT_last{File_LastTime_Value,File_LastTime_Measure{min,hour,day,month}},"
      "MT_after{File_Time,File_TimeString,File_Definition},MT_before{File_Time,File_TimeString,"
      "File_Definition}},"
      "File_size{FS_at_least{File_Size_Value,File_Size_Measure{Bytes,KBytes,MBytes}},"
      "FS_not_more{File_Size_Value,File_Size_Measure{Bytes,KBytes,MBytes}}}}}");
  const std::vector<COptionNodePtr> criteria = mask->ChildNodes();
  // The internal types follow the order of the criteria: Apply_to 17, Status 18, Attributes 19,
  // Modification_time 20 and File_size 21. Inserting a criterion in the middle would shift those
  // after it.
  for (size_t i = 0; i < criteria.size(); ++i)
    EXPECT_EQ(criteria[i].Peek()->m_nInternalType, 17 + static_cast<int32_t>(i));
  // The search goes down through Modification_time and MT_last to reach this field. Its pattern
  // takes one or two digits, so at most 99.
  EXPECT_EQ(mask->GetByName("File_LastTime_Value")->GetValidationPattern(), R"(^(\d|\d\d)$)");
  EXPECT_EQ(mask->GetByName("File_Size_Value")->GetValidationPattern(), R"(^\d+$)");
  // The entry's value is the factor in bytes: 1024 times 1024.
  EXPECT_EQ(IntOf(mask->GetByName("MBytes").Peek()), 1048576);
  EXPECT_EQ(mask->GetByName("Status_deleted")->ValueText(), "1");
  EXPECT_EQ(mask->GetByName("File_Definition")->m_nNodeType, kNodeTypeTimeDefinition);
  EXPECT_EQ(mask->GetByName("MT_last")->m_nNodeType, kNodeTypeCriterionChoice);
}

// ---- Error groups ----

TEST(ErrorGroupNodes, ANodePerGroupWithItsKeysAndBothActions) {
  struct Case {
    int32_t group;
    const char* name;
    const char* caption;
    const char* description;
  };
  // Group 17 has no texts of its own and falls back to the caption and description of group 0, but
  // keeps 17 in its name and value.
  for (const Case& c :
       {Case{0, "error_group_0", "eh_unspecified_group", "e_unspecified_group"},
        Case{11, "error_group_11", "eh_network_failure", "e_network_failure"},
        Case{16, "error_group_16", "eh_cant_create_item", "e_cant_create_item"},
        Case{17, "error_group_17", "eh_unspecified_group", "e_unspecified_group"}}) {
    SCOPED_TRACE(c.name);
    COptionNodePtr node = CreateErrorGroupNode(c.group);
    ASSERT_NE(node.Peek(), nullptr);
    EXPECT_EQ(node->NameText(), c.name);
    EXPECT_EQ(node->ValueText(), std::to_string(c.group));
    EXPECT_EQ(node->m_nNodeType, kNodeTypeAddedErrorGroup);
    EXPECT_EQ(node->m_cidCaption, CID(c.caption));
    EXPECT_EQ(node->m_cidDescription, CID(c.description));
    // RenderTree adds each node's value to its name. A new group starts with man at 1, which is
    // Stop, and aut at 3, which is AutoRetry.
    EXPECT_EQ(RenderTree(node.Peek()), std::string(c.name) + "=" + std::to_string(c.group) +
                                           "{man=1{Cancel=0,Stop=1,Skip=2,AutoRetry=3},aut=3{"
                                           "Cancel=0,Stop=1,Skip=2,AutoRetry=3}}");
  }
}

TEST_F(AssociationSettingsTest, TheErrorListMakesGroupsOnlyForGroupNumbersAndStoredGroups) {
  DaValueList out;
  // Clears the output first, so what an earlier call left there cannot pass for the result of this
  // one.
  const auto create = [&](DaValueList in) {
    out.Clear();
    job->CreateErrorGroupOption(in, out);
  };
  const DaValue list = DaValue::Strong(job->ErrorList.Peek());
  // After PR_SOURCE comes a stored node that asks to be recreated. The permanent group already
  // exists and the next name is no group, so both are answered with COMMAND_IGNORE, without an
  // error.
  create({list, PR_SOURCE, DaValue::Strong(MakeNode(C_COptionNode, "error_group_0").Peek())});
  EXPECT_TRUE(out.Count() == 1 && out[0].IsKeyEqual(COMMAND_IGNORE));
  create({list, PR_SOURCE, DaValue::Strong(MakeNode(C_COptionNode, "error_network").Peek())});
  EXPECT_TRUE(out.Count() == 1 && out[0].IsKeyEqual(COMMAND_IGNORE));
  create({list, PR_SOURCE, DaValue::Strong(MakeNode(C_COptionNode, "error_group_5").Peek())});
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(OptionNodeOf(out[0])->NameText(), "error_group_5");
  EXPECT_FALSE(context.HasError());

  int reported = 0;
  // Malformed requests, in order: nothing at all, no list node, no group, group 0 by number, an
  // unexpected key, PR_SOURCE without a node, and PR_SOURCE with a number. Each must report an
  // error and leave the output empty.
  for (DaValueList wrong :
       {DaValueList{}, DaValueList{7}, DaValueList{list}, DaValueList{list, 0},
        DaValueList{list, PR_Def}, DaValueList{list, PR_SOURCE}, DaValueList{list, PR_SOURCE, 4}}) {
    // A context of its own for each call, so an error from one request is not counted again for
    // the next.
    ScopedErrorContext inner;
    create(wrong);
    EXPECT_TRUE(out.IsEmpty());
    reported += inner.HasError() ? 1 : 0;
  }
  EXPECT_EQ(reported, 7);
}

// ---- Taking over a loaded tree ----

// A stored job whose error list is given as text, every other option at its default.
COptionNodePtr StoredJobWithErrorList(const std::string& errorList) {
  return ParseTree("Association{errors_form{ErrorList{" + errorList +
                   "},WarningList{warning_important_file=7,warning_other=1}}}");
}

TEST_F(AssociationSettingsTest, AnOlderErrorListBecomesGroupsAndKeepsThePermanentGroup) {
  // Setting m_Options hands a whole stored tree to the job. Here the old names become numbered
  // groups: error_device_not_found turns into 7, error_network into 11 and error_access into 13.
  job->LSet(
      CID("m_Options"),
      DaValue::Strong(
          StoredJobWithErrorList(
              "empty_mode_definition,"
              "error_device_not_found{error_man_device_not_found=0,error_aut_device_not_found=2},"
              "error_network{error_man_network=2,error_aut_network=1},"
              "error_access{error_man_access=0},"
              "error_other{error_man_other=0,error_aut_other=0}")
              .Peek()));
  ASSERT_FALSE(context.HasError());
  EXPECT_EQ(ChildNames(job->ErrorList.Peek()),
            (std::vector<std::string>{"empty_mode_definition", "error_group_0", "error_group_7",
                                      "error_group_11", "error_group_13"}));
  EXPECT_EQ(job->error_group_0->GetParent().Peek(), job->ErrorList.Peek());
  // The 25 characters end just after the first letters of Cancel, enough to show man at its
  // default of 1. The stored error_man_other was 0, so the old entry does not overwrite the
  // permanent group.
  EXPECT_EQ(RenderTree(job->error_group_0.Peek()).substr(0, 25), "error_group_0=0{man=1{Can");
  EXPECT_EQ(job->ErrorList->GetByName("error_group_7")->GetByName("man")->ValueText(), "0");
  EXPECT_EQ(job->ErrorList->GetByName("error_group_7")->GetByName("aut")->ValueText(), "2");
  EXPECT_EQ(job->ErrorList->GetByName("error_group_11")->GetByName("man")->ValueText(), "2");
  // The old error_access entry had no automatic action, so the new group keeps its default of 3.
  EXPECT_EQ(job->ErrorList->GetByName("error_group_13")->GetByName("aut")->ValueText(), "3");
  // The stored tree held 7 and 1 for these two options; after the takeover they read 0 and 3.
  EXPECT_EQ(job->warning_important_file->IntValue(), 0);
  EXPECT_EQ(job->warning_other->IntValue(), 3);
}

TEST_F(AssociationSettingsTest,
       OnlyAnErrorListOfFiveEntriesIsUpgradedAndTheUpgradeStopsAtAMissingEntry) {
  // The first list has four entries and the second six. The third has the right count of five but
  // lacks error_device_not_found. In each case the old entries vanish and no numbered group is
  // made from them.
  for (const char* stored :
       {"empty_mode_definition,error_device_not_found,error_network,error_access",
        "empty_mode_definition,error_device_not_found,error_network,error_access,error_other,x",
        "empty_mode_definition,error_network,error_access,error_other,x"}) {
    SCOPED_TRACE(stored);
    job->LSet(CID("m_Options"), DaValue::Strong(StoredJobWithErrorList(stored).Peek()));
    EXPECT_EQ(ChildNames(job->ErrorList.Peek()),
              (std::vector<std::string>{"empty_mode_definition", "error_group_0"}));
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(AssociationSettingsTest, StoredGroupsComeBackAndOtherStoredEntriesAreDropped) {
  // In the numbered form, group 4 is recreated from the stored node with its action, while stray
  // matches no group and is left out.
  job->LSet(
      CID("m_Options"),
      DaValue::Strong(StoredJobWithErrorList(
                          "empty_mode_definition,error_group_0{man=2},error_group_4=4{aut=1},stray")
                          .Peek()));
  EXPECT_EQ(ChildNames(job->ErrorList.Peek()),
            (std::vector<std::string>{"empty_mode_definition", "error_group_0", "error_group_4"}));
  // man belongs to the permanent group, so the stored value 2 has to arrive at the node this
  // member points to.
  EXPECT_EQ(job->man->IntValue(), 2);
  EXPECT_EQ(job->ErrorList->GetByName("error_group_4")->GetByName("aut")->ValueText(), "1");
}

}  // namespace
}  // namespace qv::test
