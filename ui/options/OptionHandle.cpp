// The options window's handle: its window, the pages it shows and the page
// calls it makes.
#include "ui/options/OptionHandle.h"

#include "engine/documents/ProfileDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"
#include "ui/options/NodeOperations.h"
#include "ui/menus/WinMenu.h"
#include "ui/options/OptionFrameWnd.h"

// Runs the options window from its handle: creates the frame, has the edited option trees built
// and localized, fills the frame's tree from them, and answers the registered calls and button
// callbacks with work on those nodes. CreateCWnd builds everything once; RebuildTrees does it
// again when the profile changes, unless an Apply is under way. A live node is shown through its
// edited twin by ShowLiveNode and SelectNode, and a choice made before the page has loaded waits
// for MOnDocumentComplete. Questions to the page go through CallPage. MOnCWndDestroyed undoes the
// profile subscription before it lets the trees go.
QV_REGISTER_CLASS(COptionHandle)
QV_REGISTER_METHOD(COptionHandle, OnCWndDestroyed)
QV_REGISTER_METHOD(COptionHandle, OnDocumentComplete)
QV_REGISTER_METHOD(COptionHandle, OptionsWndOk)
QV_REGISTER_METHOD(COptionHandle, OptionsWndApply)
QV_REGISTER_METHOD(COptionHandle, OptionsWndDefault)
QV_REGISTER_METHOD(COptionHandle, ShowNode)
QV_REGISTER_METHOD(COptionHandle, ShowJob)
QV_REGISTER_METHOD(COptionHandle, IsChangedNode)
QV_REGISTER_METHOD(COptionHandle, CreateDialogToChangeString)
QV_REGISTER_METHOD(COptionHandle, GetOptionTreeRoot)
QV_REGISTER_METHOD(COptionHandle, OnSyncProfileChanged)
QV_REGISTER_METHOD(COptionHandle, OnFile_TimeStringChanged)
QV_REGISTER_METHOD(COptionHandle, OnConvertDefinitionChanged)
QV_REGISTER_METHOD(COptionHandle, KeyPressed)
QV_REGISTER_METHOD(COptionHandle, Onwinner_tree_idChanged)
QV_REGISTER_METHOD(COptionHandle, UpdateNode)
QV_REGISTER_METHOD(COptionHandle, SetNodeValue)
QV_REGISTER_METHOD(COptionHandle, UpdateFilters)
QV_REGISTER_METHOD(COptionHandle, AddAssocToGroup)
QV_REGISTER_METHOD(COptionHandle, OnLudmoorChanged)

namespace {

constexpr CID window_options("window_options");
constexpr int32_t kOptionsWindowWidth = 800;
constexpr int32_t kOptionsWindowHeight = 600;

}  // namespace

namespace qv::options {

// Looks at the head of the profile only: a head that is not a CSlnDoAssocSync gives null, even if
// a job follows it.
CSlnDoAssocSync* FirstJob(CSlnDoProfileSync* runner) {
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile || profile->GetCount() == 0) return nullptr;
  return dynamic_cast<CSlnDoAssocSync*>(profile->GetHead().GetPtr());
}

// Matches by address, not by content, so the deep copy of a job's options finds no job; pass the
// root from the live side.
CSlnDoAssocSync* JobOfOptionRoot(CSlnDoProfileSync* runner, COptionNode* root) {
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile || !root) return nullptr;
  for (Position position = profile->GetHeadPosition(); position;) {
    auto* job = dynamic_cast<CSlnDoAssocSync*>(profile->GetNext(position).GetPtr());
    // The settings pointer is tested first, so a job without settings is passed over and the
    // search goes on.
    if (job && job->m_Settings.Peek() && job->m_Settings->Options() == root) return job;
  }
  return nullptr;
}

std::string CaptionText(const COptionNode& node) {
  std::string text;
  GetStringObjectText(DaValue(node.GetCaption()), text);
  return text;
}

// Replaces the caption alone and leaves the value as it was, which is the difference IsRetitled
// looks for. With value "Docs" and caption set to "Photos", IsRetitled gives true; setting "Docs"
// again makes it false.
void SetCaptionText(COptionNode& node, std::string_view text) {
  node.m_spCaption = NewStringObject(text);
}

bool IsRetitled(const COptionNode& node) { return CaptionText(node) != node.ValueText(); }

// When the node cannot be made the returned pointer is empty, so callers test Peek() before they
// use it.
COptionNodePtr NewOptionNode(std::string_view name, int32_t nodeType, std::string_view value) {
  COptionNodePtr node;
  node.MakeNew();
  if (!node.Peek()) return node;
  node.Peek()->SetName(name);
  node.Peek()->m_nNodeType = nodeType;
  node.Peek()->ResetValue(value);
  return node;
}

// A node whose m_bCopying is already set is not held a second time: m_bHeld stays false and this
// object changes nothing, neither here nor in its destructor. With nested holds on one node the
// outermost therefore decides how the changes are released.
HeldChanges::HeldChanges(COptionNode* node, Release release)
    : m_Node(node), m_Release(release), m_bHeld(node && !node->m_bCopying) {
  if (!m_bHeld) return;
  node->m_bCopying = true;
  node->m_nChangeCount = 0;
}

HeldChanges::~HeldChanges() {
  COptionNode* node = m_Node.Peek();
  if (!m_bHeld || !node) return;
  // Lifted before the notification, so whatever that reaches finds the node out of its hold.
  node->m_bCopying = false;
  if (m_Release == kTellOnce && (node->m_bChanged || node->m_bChildChanged))
    node->NotifyChangedUpwards();
  // Cleared after the notification, so handlers can still read what changed; a silent release
  // drops the same flags without telling.
  node->m_bChanged = node->m_bChildChanged = false;
}

// The result is a bare pointer with no reference of its own. A caller that goes on to run handlers
// takes a COptionNodePtr first, as MShowNode does.
COptionNode* RequiredNode(const DaValueList& in, const CID& key, const char* name,
                          const char* place) {
  DaValue value;
  if (!RequiredParameter(in, key, name, value)) return nullptr;
  COptionNode* node = OptionNodeOf(value);
  if (!node) QV_GENERAL_ERROR(place);
  return node;
}

COptionNode* PressedNode(const DaValueList& in, const char* place) {
  COptionNode* node = in.IsEmpty() ? nullptr : OptionNodeOf(in[0]);
  if (!node) QV_GENERAL_ERROR(place);
  return node;
}

}  // namespace qv::options

using qv::options::RequiredNode;

// The base goes first, so the size set here stands over any default it gives.
void COptionHandle::PostConstruct() {
  CHtmlFrameHandle::PostConstruct();
  m_DaDefaultWidth = kOptionsWindowWidth;
  m_DaDefaultHeight = kOptionsWindowHeight;
  m_nApplying = 0;
  m_nProfileChangedDuringApply = 0;
}

void COptionHandle::UnregisterObjectID() {
  ReleaseClickHandlers();
  CHtmlFrameHandle::UnregisterObjectID();
}

// The cast turns a missing frame and a frame of another class alike into null, so one test covers
// both.
COptionFrameWnd* COptionHandle::OptionFrame() const {
  return dynamic_cast<COptionFrameWnd*>(Frame());
}

qv::WindowHandle COptionHandle::GetWindow() const {
  const CDAHtmlFrameWnd* frame = Frame();
  return frame ? frame->SystemWindow() : qv::kNoWindow;
}

// For a localized text "Options" and an application named "App" the title reads "Options - App".
CSPtr COptionHandle::GetWindowTitle() {
  return NewStringObject(qv::Concatenated(GetLocText(window_options), " - ",
                                          CThreadGlobals::Instance().ApplicationName()));
}

bool COptionHandle::GetPagePath(std::string& path) { return SkinPagePath("options.htm", path); }

void COptionHandle::CreateCWnd() {
  auto frame = std::make_unique<COptionFrameWnd>(CWPtr(this));
  // Taken before the frame moves into SetPWnd; from there on `made` only borrows the window and
  // must not be deleted.
  COptionFrameWnd* made = frame.get();
  if (!SetPWnd(std::move(frame))) {
    AddErrorMessage("Cannot create window object");
    return;
  }
  if (HasPendingError()) return;
  made->CreateFrame();
  if (HasPendingError()) return;
  InitializeOptionTree();
  // The frame is asked for again because the steps since SetPWnd may have ended it; `made` is used
  // only while a frame is still there.
  if (OptionFrame() && m_spAppOptionsEdit.Peek()) {
    // Localized before FillTree, so the nodes already carry captions in the current language when
    // the tree takes them.
    m_spAppOptionsEdit->LocalizeRecursive();
    if (m_spProfileEdit.Peek()) m_spProfileEdit->LocalizeRecursive();
    made->FillTree(m_spAppOptionsEdit.Peek(), m_spProfileEdit.Peek());
    CSlnDoProfileSync* runner = FindProfileRunner();
    if (HasPendingError()) return;
    // Subscribed last, once both trees are in the frame, so a profile change finds something
    // complete to rebuild. MOnCWndDestroyed removes the handler again.
    if (runner) AddEventHandler(runner, M_OnSyncProfileChanged, this);
  }
  if (COptionFrameWnd* shown = OptionFrame()) shown->SelectStoredItem();
}

DaValue COptionHandle::CallPage(std::string_view function, const std::vector<DaValue>& arguments) {
  return qv::options::CallPageFunction(this, function, arguments);
}

void COptionHandle::RefreshView(COptionNode* node, int32_t mode) {
  if (!m_spCurrentNode.Peek() || !node) return;
  CallPage("ExtRefreshView", {DaValue::Weak(node), DaValue(mode)});
}

void COptionHandle::FocusToNode(COptionNode* node) {
  if (node) CallPage("ExtFocusToNode", {DaValue::Weak(node)});
}

// An object that is already destroyed, or of another class, counts as no window. The pointer
// returned is borrowed, as `held` ends with the call.
COptionHandle* COptionHandle::Open() {
  const DaValue held = LookupGlobalObject(ClassKey());
  return held.IsObject() && !held.GetPtr()->IsDestroyed() ? dynamic_cast<COptionHandle*>(held.GetPtr())
                                                          : nullptr;
}

void COptionHandle::ClickCollapsibleNode(COptionNode* node) {
  if (node) CallPage("ExtOnCollapsibleNodeControlClick", {DaValue::Weak(node), DaValue(1)});
}

void COptionHandle::RefreshWindow() {
  if (m_spAppOptionsEdit.Peek()) {
    CTTPtr<CAppSettings> settings = GetAppSettings(false);
    if (HasPendingError()) return;
    if (!settings.Peek() || !settings->Culture.Peek() || !settings->Skin.Peek()) {
      QV_GENERAL_ERROR("COptionHandle::Refresh");
      return;
    }
    // Language and skin can change outside the edited copy, so their live values are copied over
    // it, matched by node name. An edit of these two not yet applied is overwritten; edits of
    // other nodes stay. A name the edited tree lacks is skipped.
    for (COptionNode* live : {settings->Culture.Peek(), settings->Skin.Peek()})
      if (const COptionNodePtr edited = m_spAppOptionsEdit->GetByName(live->NameText());
          edited.Peek())
        edited.Peek()->CopyValuesByName(live);
    m_spAppOptionsEdit->LocalizeRecursive();
  }
  if (m_spProfileEdit.Peek()) {
    m_spProfileEdit->LocalizeRecursive();
    RefreshAllFilterCaptions();
  }
  // Follows the caption work above, so the tree's items pick up the new texts.
  if (COptionFrameWnd* frame = OptionFrame()) frame->RefreshItemTexts();
  CHtmlFrameHandle::RefreshWindow();
}

void COptionHandle::MOnCWndDestroyed(DaValueList& in, DaValueList& out) {
  // Leaving the global map can drop the last outside reference to this handle, and members are
  // still touched after that.
  const CSPtr held(this);
  // A closed window has no trees to build again: its next opening builds them anew.
  if (CSlnDoProfileSync* runner = FindProfileRunner()) RemoveEventHandler(runner, M_OnSyncProfileChanged, this);
  LeaveGlobalMap(this, ClassKey(), in, out);
  if (HasPendingError()) return;
  m_spCurrentNode.Release();
  m_spCurrentNodeTwin.Release();
  m_spAppOptionsEdit.Release();
  m_spOrderRef.Release();
  m_spOrderEdit.Release();
  m_spGroupsRef.Release();
  m_spGroupsEdit.Release();
  // The live job trees leave the reference list with it.
  for (COptionNode* root : {m_spProfileRef.Peek(), m_spProfileEdit.Peek()})
    if (root) root->Clear();
  m_spJobListRef.Release();
  m_spJobListEdit.Release();
}

// Completes what SelectNode began before the page had loaded: the item it remembered can be shown
// now.
void COptionHandle::MOnDocumentComplete(DaValueList&, DaValueList&) {
  if (COptionFrameWnd* frame = OptionFrame()) frame->SelectStoredItem();
}

void COptionHandle::SelectNode(COptionNode* node) {
  COptionFrameWnd* frame = OptionFrame();
  if (!frame || !node) return;
  // Until the document is complete the page cannot show a selection, so the node is only noted as
  // current and its tree item remembered.
  if (frame->m_pHtmlView && frame->m_pHtmlView->m_bDocumentComplete) {
    frame->SelectNodeItem(node);
    return;
  }
  // The page shows it once it has loaded.
  SetCurrentNode(node);
  // A node without an item in the tree leaves the earlier remembered item in place, though it has
  // become the current node.
  if (frame->m_pTreeView)
    if (const COptionTreeView::Item item = frame->m_pTreeView->FindItem(node))
      frame->m_hRememberedItem = item;
}

void COptionHandle::MShowNode(DaValueList& in, DaValueList&) {
  COptionNode* node = RequiredNode(in, PR_Def, "PR_Def", "COptionHandle::MShowNode");
  if (!node) return;
  // The press may run a handler that takes this node out of its tree, as a delete button would;
  // the reference keeps it valid until the call ends.
  const COptionNodePtr held(node);
  // A button node has no page of its own: showing it means pressing it, and the selection stays
  // where it is.
  if (node->m_nInternalType == qv::options::kInternalTypeButton) {
    InvokeNoParams(node, M_ButtonPressed);
    return;
  }
  SelectNode(node);
}

// Searches the application pair first, then the profile pair. A node in neither, such as one of a
// job since removed, falls back to the remembered item.
void COptionHandle::ShowLiveNode(COptionNode* live) {
  COptionNodePtr twin = FindTwin(m_spAppOptions.Peek(), m_spAppOptionsEdit.Peek(), live);
  if (!twin.Peek()) twin = FindTwin(m_spProfileRef.Peek(), m_spProfileEdit.Peek(), live);
  COptionFrameWnd* frame = OptionFrame();
  if (!frame) return;
  if (twin.Peek())
    SelectNode(twin.Peek());
  else
    frame->SelectStoredItem();
}

void COptionHandle::MShowJob(DaValueList& in, DaValueList&) {
  DaValue value;
  // A missing value and a value that is no node end in the same General Error here, while
  // RequiredNode reports them apart.
  COptionNode* live = in.FindByKey(PR_Def) ? qv::OptionNodeOf(in.LookupByKey(PR_Def)) : nullptr;
  if (!live) {
    QV_GENERAL_ERROR("COptionHandle::MShowJob");
    return;
  }
  const COptionNodePtr held(live);
  ShowLiveNode(live);
}

// Despite the name this answers the node whose page is shown, not the top of a tree, and an empty
// value before a page has been chosen.
void COptionHandle::MGetOptionTreeRoot(DaValueList&, DaValueList& out) {
  out.SetDef(m_spCurrentNode.Peek() ? DaValue::Weak(m_spCurrentNode.Peek()) : DaValue());
}

void COptionHandle::MOnSyncProfileChanged(DaValueList&, DaValueList&) {
  // A rebuild now would replace the trees Apply is working on, so the event only leaves a mark.
  if (m_nApplying) {
    m_nProfileChangedDuringApply = 1;
    return;
  }
  RebuildTrees();
}

void COptionHandle::RebuildTrees() {
  // The twin is kept, not the current node: the edited copies are about to be replaced, while the
  // live node can still be matched to its new copy by ShowLiveNode.
  const COptionNodePtr kept = m_spCurrentNodeTwin;
  m_spCurrentNodeTwin.Release();
  InitializeOptionTree();
  COptionFrameWnd* frame = OptionFrame();
  if (!frame || !m_spAppOptionsEdit.Peek()) return;
  m_spAppOptionsEdit->LocalizeRecursive();
  if (m_spProfileEdit.Peek()) m_spProfileEdit->LocalizeRecursive();
  frame->ClearTree();
  frame->FillTree(m_spAppOptionsEdit.Peek(), m_spProfileEdit.Peek());
  // Item handles from before ClearTree mean nothing in the refilled tree, so the remembered one
  // goes back to the root.
  frame->m_hRememberedItem = COptionTreeView::kRoot;
  m_spCurrentNodeTwin = kept;
  if (kept.Peek())
    ShowLiveNode(kept.Peek());
  else
    frame->SelectStoredItem();
}

void COptionHandle::MCreateDialogToChangeString(DaValueList& in, DaValueList& out) {
  DaValue prompt, current;
  if (!RequiredParameter(in, PR_Def, "PR_Def", prompt) ||
      !RequiredParameter(in, PR_Value, "PR_Value", current))
    return;
  std::string promptText, text;
  if (!GetStringObjectText(prompt, promptText) || !GetStringObjectText(current, text)) return;
  // The answer is set only for a changed text; without one under PR_Def the caller knows that
  // nothing is to be renamed.
  if (EditStringInPage(promptText, text)) out.SetDef(NewStringObject(text));
}

// True only when the text differs. From "Work", the answer "Home" gives true and changes `text`;
// the answer "Work", or none, gives false and leaves it alone.
bool COptionHandle::EditStringInPage(const std::string& prompt, std::string& text) {
  // The page function takes the current text first and the prompt second, the reverse of this
  // method's parameters.
  const DaValue answer =
      CallPage("ExtEditString", {DaValue(NewStringObject(text)), DaValue(NewStringObject(prompt))});
  std::string edited;
  if (!GetStringObjectText(answer, edited) || edited == text) return false;
  text = edited;
  return true;
}

void COptionHandle::MKeyPressed(DaValueList&, DaValueList&) {}

void COptionHandle::MUpdateNode(DaValueList& in, DaValueList&) {
  if (COptionNode* node = RequiredNode(in, PR_Def, "PR_Def", "COptionHandle::MUpdateNode"))
    RefreshView(node, 0);
}

// True means the menu was requested for the pressed node; at that point it has not been shown and
// nothing has been picked.
bool COptionHandle::CreateContextMenuForSenderNode(DaValueList& in, const CID& menuKey,
                                                   const DaValue& extra) {
  COptionNode* node = in.IsEmpty() ? nullptr : qv::OptionNodeOf(in[0]);
  if (!node) {
    QV_GENERAL_ERROR("COptionHandle::CreateContextMenuForSenderNode");
    return false;
  }
  // The page waits in the press: the menu comes once it has returned.
  ShowContextMenuLater(this, menuKey, node, extra.GetPtr());
  return true;
}

void COptionHandle::OnClick_FilterMenu(DaValueList& in, DaValueList&) {
  CreateContextMenuForSenderNode(in, MENU_FILTER_POPUP, DaValue());
}

void COptionHandle::OnClick_FiltersMenu(DaValueList& in, DaValueList&) {
  CreateContextMenuForSenderNode(in, MENU_FILTERS_POPUP, DaValue());
}

void COptionHandle::OnClick_AddErrorGroupMenu(DaValueList& in, DaValueList&) {
  CreateContextMenuForSenderNode(in, MENU_ADD_ERROR_GROUP_POPUP, DaValue());
}

void COptionHandle::OnClick_GroupsMenu(DaValueList& in, DaValueList&) {
  CreateContextMenuForSenderNode(in, MENU_GROUPS_POPUP, DaValue());
}

// Passes the map of jobs along with the pressed node, where the other four menus pass an empty
// value.
void COptionHandle::OnClick_AddJobToGroupMenu(DaValueList& in, DaValueList&) {
  CreateContextMenuForSenderNode(in, MENU_ADD_JOB_TO_GROUP_POPUP,
                                 DaValue(CSPtr(m_spJobsById.Peek())));
}

void COptionHandle::OnAdvancedFilterButtonClick(DaValueList& in, DaValueList&) {
  // The qualification matters: the bare name would find this member again and not the free
  // function that does the work.
  qv::options::OnAdvancedFilterButtonClick(this, in);
}

void COptionHandle::CreateClickHandlers() {
  // Runs again whenever the trees are rebuilt, so the earlier callbacks are let go before new ones
  // take their places.
  ReleaseClickHandlers();
  m_spOnClickUp = NewFuncCallback<&COptionHandle::OnClickUpButton>(this);
  m_spOnClickDown = NewFuncCallback<&COptionHandle::OnClickDownButton>(this);
  m_spOnClickProperty = NewFuncCallback<&COptionHandle::OnClickPropertyButton>(this);
  m_spOnClickRename = NewFuncCallback<&COptionHandle::OnClickRenameButton>(this);
  m_spOnClickAddFilter = NewFuncCallback<&COptionHandle::OnClick_AddNewFilter_Button>(this);
  m_spOnClickDeleteFilter = NewFuncCallback<&COptionHandle::OnClick_DeleteFilter_Button>(this);
  m_spOnClickAdvancedFilter = NewFuncCallback<&COptionHandle::OnAdvancedFilterButtonClick>(this);
  m_spOnClickRenameAssociation =
      NewFuncCallback<&COptionHandle::OnClick_RenameAssociation_Button>(this);
  m_spOnClickFilterMenu = NewFuncCallback<&COptionHandle::OnClick_FilterMenu>(this);
  m_spOnClickFiltersMenu = NewFuncCallback<&COptionHandle::OnClick_FiltersMenu>(this);
  m_spOnClickAddErrorGroup = NewFuncCallback<&COptionHandle::OnClick_AddNewErrorGroup_Button>(this);
  m_spOnClickAddErrorGroupMenu = NewFuncCallback<&COptionHandle::OnClick_AddErrorGroupMenu>(this);
  m_spOnClickDeleteErrorGroup =
      NewFuncCallback<&COptionHandle::OnClick_DeleteErrorGroup_Button>(this);
  m_spOnClickAddGroup = NewFuncCallback<&COptionHandle::OnClick_AddNewGroup_Button>(this);
  m_spOnClickAddJobToGroupMenu = NewFuncCallback<&COptionHandle::OnClick_AddJobToGroupMenu>(this);
  m_spOnClickGroupsMenu = NewFuncCallback<&COptionHandle::OnClick_GroupsMenu>(this);
  m_spOnClickRemoveJobFromGroup =
      NewFuncCallback<&COptionHandle::OnClick_RemoveAssocFromGroup_Button>(this);
}

// The list has to match CreateClickHandlers: a callback added there but not here would keep its
// target after UnregisterObjectID. Addresses are listed so that the members themselves are
// released, not copies of them.
void COptionHandle::ReleaseClickHandlers() {
  for (CSPtr* handler :
       {&m_spOnClickUp, &m_spOnClickDown, &m_spOnClickProperty, &m_spOnClickRename,
        &m_spOnClickAddFilter, &m_spOnClickDeleteFilter, &m_spOnClickAdvancedFilter,
        &m_spOnClickRenameAssociation, &m_spOnClickFilterMenu, &m_spOnClickFiltersMenu,
        &m_spOnClickAddErrorGroup, &m_spOnClickAddErrorGroupMenu, &m_spOnClickDeleteErrorGroup,
        &m_spOnClickAddGroup, &m_spOnClickAddJobToGroupMenu, &m_spOnClickGroupsMenu,
        &m_spOnClickRemoveJobFromGroup})
    ReleaseFuncCallback(*handler);
}
