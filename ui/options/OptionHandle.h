// COptionHandle: the options window, the global object "C_COptionHandle"
// while its window exists. It shows the application's options and those of
// every job and job group of the profile as option trees: a tree of pages on
// the left, the page of the selected node on the right ("options.htm"). The
// window edits deep copies of the live trees; Apply hands the edits back to
// the settings and the profile runner and writes both files at once, OK
// applies and closes, closing without Apply drops the copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/containers/UnivMap.h"
#include "settings/options/OptionNode.h"
#include "ui/Window.h"
#include "ui/WndHandle.h"
#include "ui/options/OptionKeys.h"

class CApplicationConstantDefinition;
class CAssociationSettings;
class CAppSettings;
class COptionFrameWnd;
class CSlnDoAssocSync;
class CSlnDoProfileSync;
class CSyncProfileDoc;

// The internal types the window gives its own nodes.
namespace qv::options {
inline constexpr int32_t kInternalTypeButton = 0;
inline constexpr int32_t kInternalTypeJobList = 1;
inline constexpr int32_t kInternalTypeProfileRoot = 6;
inline constexpr int32_t kInternalTypeOrderPage = 9;
inline constexpr int32_t kInternalTypeGroupPage = 10;
// The node types it gives them.
inline constexpr int32_t kNodeTypeProfileRoot = 10;
inline constexpr int32_t kNodeTypeGroupMember = 17;
inline constexpr int32_t kNodeTypeJobGroup = 18;
inline constexpr int32_t kNodeTypeActionLink = 30;
inline constexpr int32_t kNodeTypeMoreAfterAdd = 33;
inline constexpr int32_t kNodeTypeAddFilter = 51;
inline constexpr int32_t kNodeTypeOrderedList = 91;
}  // namespace qv::options

class COptionHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(COptionHandle, CHtmlFrameHandle)
 public:
  // The options window while it exists, or null.
  static COptionHandle* Open();

  // The default size 800 by 600 and both flags 0.
  void PostConstruct() override;
  // The callbacks lose their target before the handle goes.
  void UnregisterObjectID() override;
  // Captions again in the current language, the filters' captions, the
  // tree's texts, then the page.
  void RefreshWindow() override;
  CSPtr GetWindowTitle() override;
  bool GetPagePath(std::string& path) override;
  void CreateCWnd() override;

  // The window the folder dialog over the options opens on; none while the
  // window has no page.
  virtual qv::WindowHandle GetWindow() const;
  // Redraws the node in the page ("ExtRefreshView"); nothing before a page is shown.
  virtual void RefreshView(COptionNode* node, int32_t mode);
  void FocusToNode(COptionNode* node);
  void ClickCollapsibleNode(COptionNode* node);
  // A page call of the window's page: its answer under "PR_Def", or nothing.
  DaValue CallPage(std::string_view function, const std::vector<DaValue>& arguments);

  // The registered methods.
  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);
  void MOptionsWndOk(DaValueList& in, DaValueList& out);
  void MOptionsWndApply(DaValueList& in, DaValueList& out);
  void MOptionsWndDefault(DaValueList& in, DaValueList& out);
  void MShowNode(DaValueList& in, DaValueList& out);
  void MShowJob(DaValueList& in, DaValueList& out);
  void MIsChangedNode(DaValueList& in, DaValueList& out);
  void MCreateDialogToChangeString(DaValueList& in, DaValueList& out);
  void MGetOptionTreeRoot(DaValueList& in, DaValueList& out);
  void MOnSyncProfileChanged(DaValueList& in, DaValueList& out);
  void MOnFile_TimeStringChanged(DaValueList& in, DaValueList& out);
  void MOnConvertDefinitionChanged(DaValueList& in, DaValueList& out);
  void MKeyPressed(DaValueList& in, DaValueList& out);
  void MOnwinner_tree_idChanged(DaValueList& in, DaValueList& out);
  void MUpdateNode(DaValueList& in, DaValueList& out);
  void MSetNodeValue(DaValueList& in, DaValueList& out);
  void MUpdateFilters(DaValueList& in, DaValueList& out);
  void MAddAssocToGroup(DaValueList& in, DaValueList& out);
  void MOnLudmoorChanged(DaValueList& in, DaValueList& out);

  // Apply: true when everything it changed was written.
  bool Apply();

  // The trees (OptionTrees.cpp).
  void InitializeOptionTree();
  void InitializeProfileOption();
  bool CreateProfileRootNode(COptionNodePtr& root);
  COptionNodePtr CreateReorderProfileListNode(COptionNode* root, bool withHandlers);
  bool CreateAssociationListNode(COptionNode* root, COptionNodePtr& list);
  void InitilizeSuperTree(CSlnDoAssocSync* job, COptionNode* copy);
  void CreateSuperTreeDefinition(CSlnDoAssocSync* job, COptionNode* node, const CID& selected);
  bool AddSuperTreeDefinitionToNode(COptionNode* node, const CID& selected, const CID& id,
                                    std::string_view text);
  void InitilizePropagateOptions(CSlnDoAssocSync* job, COptionNode* copy);
  void InitializeSpecificPropagateOption(const DaValue& value, COptionNode* own, COptionNode* copy);
  // The node whose page is shown, and its twin in the other tree of its pair.
  void SetCurrentNode(COptionNode* node);
  // The node at the same place in the other tree of the pair; null when the
  // node is not in `from`.
  static COptionNodePtr FindTwin(COptionNode* from, COptionNode* to, COptionNode* node);
  // Selects the node as "M_ShowNode" does for a page.
  void SelectNode(COptionNode* node);

  // The job order list's buttons and the renames (OptionOrderList.cpp).
  bool PrepareClickFunc(DaValueList& in, COptionNodePtr& list, COptionNodePtr& entry);
  void OnClickUpButton(DaValueList& in, DaValueList& out);
  void OnClickDownButton(DaValueList& in, DaValueList& out);
  void OnClickPropertyButton(DaValueList& in, DaValueList& out);
  void OnClickRenameButton(DaValueList& in, DaValueList& out);
  void OnClick_RenameAssociation_Button(DaValueList& in, DaValueList& out);
  bool AskNewAssociationName(const std::string& current, std::string& renamed);
  bool EditStringInPage(const std::string& prompt, std::string& text);

  // The Default command's work (OptionDefaults.cpp).
  void CallDefaultGlobalSettings(COptionNode* node);
  void CallDefaultJobListSettings(COptionNode* list);
  void CallDefaultJobSettings(COptionNode* reference, COptionNode* edited, COptionNode* node);

  // Filters, error groups and job groups (JobFilterPages.cpp,
  // JobErrorPages.cpp, JobGroupPages.cpp).
  void InitializeFilters(COptionNode* jobTree);
  void InitializeAddButton(COptionNode* page, COptionNode* list, std::string_view name);
  void InitializeFilter(COptionNode* rule, CApplicationConstantDefinition* constants);
  void RefreshFilterCaptions(COptionNode* list);
  void RefreshAllFilterCaptions();
  void InitializeErrorHandling(COptionNode* jobTree);
  static int32_t CountNumberedErrorGroups(COptionNode* list);
  bool EnsureAddErrorGroupNode(COptionNode* list);
  void InitializeErrorHandling_AddButtonToRemoveGroup(COptionNode* group);
  COptionNodePtr CreateGroupProfileNode(const DaValue& profileNode, COptionNode* root,
                                        bool withHandlers);
  // A new group node before `before` (first when null).
  COptionNodePtr AddNewGroupToFrame(COptionNode* list, std::string_view name, bool withHandlers,
                                    COptionNode* before);
  void FillGroupJobs(COptionNode* group, CUnivList* jobIDs);
  // False when the job was not added: it is in the group already, or a node
  // could not be made.
  bool AddAssocToGroup(COptionNode* group, std::string_view jobName, const CID& jobID);
  void OnClick_AddNewFilter_Button(DaValueList& in, DaValueList& out);
  void OnClick_DeleteFilter_Button(DaValueList& in, DaValueList& out);
  void OnClick_AddNewErrorGroup_Button(DaValueList& in, DaValueList& out);
  void OnClick_DeleteErrorGroup_Button(DaValueList& in, DaValueList& out);
  void OnClick_AddNewGroup_Button(DaValueList& in, DaValueList& out);
  void OnClick_RemoveAssocFromGroup_Button(DaValueList& in, DaValueList& out);
  void OnClick_FilterMenu(DaValueList& in, DaValueList& out);
  void OnClick_FiltersMenu(DaValueList& in, DaValueList& out);
  void OnClick_AddErrorGroupMenu(DaValueList& in, DaValueList& out);
  void OnClick_GroupsMenu(DaValueList& in, DaValueList& out);
  void OnClick_AddJobToGroupMenu(DaValueList& in, DaValueList& out);
  void OnAdvancedFilterButtonClick(DaValueList& in, DaValueList& out);
  // The menu of the key for the pressed node (the first value of `in`).
  bool CreateContextMenuForSenderNode(DaValueList& in, const CID& menuKey, const DaValue& extra);

  COptionFrameWnd* OptionFrame() const;

  CTTPtr<COptionNode> m_spAppOptions;
  CTTPtr<COptionNode> m_spAppOptionsEdit;
  CTTPtr<COptionNode> m_spProfileRef;
  CTTPtr<COptionNode> m_spProfileEdit;
  CTTPtr<COptionNode> m_spJobListRef;
  CTTPtr<COptionNode> m_spJobListEdit;
  CTTPtr<COptionNode> m_spOrderRef;
  CTTPtr<COptionNode> m_spOrderEdit;
  CTTPtr<COptionNode> m_spGroupsRef;
  CTTPtr<COptionNode> m_spGroupsEdit;
  CTTPtr<CUnivMap> m_spJobsById;
  int32_t m_nApplying = 0;
  int32_t m_nProfileChangedDuringApply = 0;
  CTTPtr<COptionNode> m_spCurrentNode;
  CTTPtr<COptionNode> m_spCurrentNodeTwin;
  CSPtr m_spOnClickUp;
  CSPtr m_spOnClickDown;
  CSPtr m_spOnClickProperty;
  CSPtr m_spOnClickRename;
  CSPtr m_spOnClickAddFilter;
  CSPtr m_spOnClickDeleteFilter;
  CSPtr m_spOnClickAdvancedFilter;
  CSPtr m_spOnClickRenameAssociation;
  CSPtr m_spOnClickFilterMenu;
  CSPtr m_spOnClickFiltersMenu;
  CSPtr m_spOnClickAddErrorGroup;
  CSPtr m_spOnClickAddErrorGroupMenu;
  CSPtr m_spOnClickDeleteErrorGroup;
  CSPtr m_spOnClickAddGroup;
  CSPtr m_spOnClickAddJobToGroupMenu;
  CSPtr m_spOnClickGroupsMenu;
  CSPtr m_spOnClickRemoveJobFromGroup;

 private:
  // The callbacks InitializeOptionTree makes, made anew.
  void CreateClickHandlers();
  void ReleaseClickHandlers();
  // Shows the live node's edited twin, or the remembered page.
  void ShowLiveNode(COptionNode* live);
  // Rebuilds the trees from the live settings and shows `keep` again.
  void RebuildTrees();
};

namespace qv::options {

// The first job of the profile; null when there is none.
CSlnDoAssocSync* FirstJob(CSlnDoProfileSync* runner);
// The job whose settings hold `root` as their option tree; null for none.
CSlnDoAssocSync* JobOfOptionRoot(CSlnDoProfileSync* runner, COptionNode* root);
// The caption text a node shows; empty when it has none.
std::string CaptionText(const COptionNode& node);
void SetCaptionText(COptionNode& node, std::string_view text);
// A node renamed in the window: its caption (the name typed) is not its
// value (the name when the trees were built).
bool IsRetitled(const COptionNode& node);
// A new node, in no tree yet.
COptionNodePtr NewOptionNode(std::string_view name, int32_t nodeType, std::string_view value);
// Holds the node's change event back while it lives (its change count
// starts at 0). At the end the node counts as unchanged: a silent hold tells
// no one, the other tells the change once when there was one.
class HeldChanges {
 public:
  enum Release { kSilent, kTellOnce };
  HeldChanges(COptionNode* node, Release release);
  ~HeldChanges();
  HeldChanges(const HeldChanges&) = delete;
  HeldChanges& operator=(const HeldChanges&) = delete;

 private:
  COptionNodePtr m_Node;
  Release m_Release;
  bool m_bHeld;
};
// A node a caller named under the key: the value must be present (the
// "<name> parameter is not supplied" message otherwise) and a node (a
// General Error naming `place` otherwise).
COptionNode* RequiredNode(const DaValueList& in, const CID& key, const char* name,
                          const char* place);
// The first value of a click's list as a node; null (a General Error naming
// `place`) when it is missing or no node.
COptionNode* PressedNode(const DaValueList& in, const char* place);

}  // namespace qv::options
