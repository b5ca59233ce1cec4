/*
 * Shows the option nodes as a tree beside the page that edits them. FillTree turns nodes into
 * items, and DrawTree sends the tree's model to the page's script. Clicks come back through
 * OnMember to the tree, whose selection handler leads to OnNodeSelected; that one makes the node
 * current in the window's handle and refreshes the page. The tree pointer doubles as a switch:
 * while it is null, selections and redraws are ignored. The remembered item lets a later call
 * select the same place again.
 */
#include "ui/options/OptionFrameWnd.h"

#include <optional>

#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"
#include "settings/model/SkinSupport.h"
#include "ui/bridge/ScriptValues.h"
#include "ui/WindowSettings.h"
#include "ui/options/NodeOperations.h"
#include "ui/options/OptionHandle.h"

namespace {

constexpr char kSplitterSetting[] = "splitter_position";
constexpr int32_t kMinTrackWidth = 640;
constexpr int32_t kMinTrackHeight = 480;

struct ItemPlace {
  int32_t image;
  bool atTop;  // under the tree's root, wherever the node lies
};

// Which internal types get an item, with which icon and where. Types 1 and
// 8 get none, but their children do; other types have no item at all.
std::optional<ItemPlace> PlaceOf(int32_t internalType) {
  // The image numbers do not follow the types: type 7 has image 7, type 9 has image 5. Types 5 and
  // 16 share image 3, but only type 5 moves to the top.
  switch (internalType) {
    case 2: return ItemPlace{0, false};
    case 3: return ItemPlace{1, true};
    case 4: return ItemPlace{2, true};
    case 5: return ItemPlace{3, true};
    case 6: return ItemPlace{4, false};
    case 7: return ItemPlace{7, false};
    case 9: return ItemPlace{5, false};
    case 10: return ItemPlace{6, false};
    case 11: return ItemPlace{8, false};
    case 12: return ItemPlace{9, false};
    case 13: return ItemPlace{10, false};
    case 14: return ItemPlace{11, false};
    case 15: return ItemPlace{12, false};
    case 16: return ItemPlace{3, false};
    default: return std::nullopt;
  }
}

}  // namespace

// The handler captures this window, and the tree is its member. Selections made by a click and by
// code both arrive there.
COptionFrameWnd::COptionFrameWnd(CWPtr handle)
    : CDAHtmlFrameWnd(std::move(handle)), m_wndSplitter(*this, CSaveSplitterPosition::kColumns) {
  m_nMinTrackWidth = kMinTrackWidth;
  m_nMinTrackHeight = kMinTrackHeight;
  m_Tree.SetSelectionHandler([this](COptionTreeView::Item item) { OnSelectionChanged(item); });
}

// The watcher calls back into this window, so it must be let go before the window is gone.
COptionFrameWnd::~COptionFrameWnd() { ReleaseFuncCallback(m_spNodeWatcher); }

// Null when the window has no handle or one of another class.
COptionHandle* COptionFrameWnd::OptionHandle() const {
  return dynamic_cast<COptionHandle*>(Handle());
}

// The splitter position, the tree pointer and the icon list are set before the base class creates
// the frame.
bool COptionFrameWnd::CreateFrame() {
  OnCreateClient();
  return CDAHtmlFrameWnd::CreateFrame();
}

void COptionFrameWnd::OnCreateClient() {
  int64_t width = kDefaultTreeWidth;
  std::string stored;
  // Without a handle, or with a missing or empty setting, the default width stays.
  if (CHtmlFrameHandle* handle = Handle();
      handle && qv::ReadWindowSetting(handle->GetClassKey(), kSplitterSetting, stored) &&
      !stored.empty())
    width = qv::ReadInt64(stored);
  m_wndSplitter.SetPosition(width);
  m_pTreeView = &m_Tree;
  m_ImageList.clear();
  const CSkinSupport* skins = FindGlobalObject<CSkinSupport>();
  for (int32_t icon = kFirstIcon; icon < kFirstIcon + kIconCount; ++icon) {
    const std::string image = "tree/" + std::to_string(icon) + ".svg";
    std::string path;
    // An icon the skin lacks is left out.
    if (!skins || skins->GetSkinFilePath(image, path)) m_ImageList.push_back(image);
  }
}

// The caller owns the view; the two members only point to it.
std::unique_ptr<CDAHtmlView> COptionFrameWnd::CreateView() {
  auto view = std::make_unique<CDaChildHtmlView>(m_wndSplitter);
  m_pPageView = view.get();
  m_pHtmlView = view.get();
  return view;
}

void COptionFrameWnd::SaveWindowPosition() {
  CHtmlFrameHandle* handle = Handle();
  if (!handle) {
    QV_GENERAL_ERROR("COptionFrameWnd::SaveWindowPosition");
    return;
  }
  // Taken before the calls below, which may end the window's life. Once it has expired, the
  // splitter may no longer be read.
  const std::weak_ptr<const int> life = Life();
  CDAHtmlFrameWnd::SaveWindowPosition();
  m_wndSplitter.TakePosition();
  if (life.expired()) return;
  qv::WriteWindowSetting(handle->GetClassKey(), kSplitterSetting,
                         qv::Int64ToString(m_wndSplitter.m_nSplitterPosition));
}

// Only the two tree calls addressed to the window itself are handled here; the others go to the
// base class.
CPageSession::MemberOutcome COptionFrameWnd::OnMember(const CPageSession::MemberCall& call) {
  const bool tree = call.member == kShimTreeSelect || call.member == kShimTreeExpand;
  if (!tree || !qv::PageObjectTable::NamesTheWindow(call.handle))
    return CDAHtmlFrameWnd::OnMember(call);
  const ScopedReportingContext context;
  CPageSession::MemberOutcome outcome;
  // A missing or non-integer item number becomes kRoot.
  const COptionTreeView::Item item = call.arguments.empty() || !call.arguments[0].IsInteger()
                                         ? COptionTreeView::kRoot
                                         : static_cast<COptionTreeView::Item>(call.arguments[0].GetInt());
  if (!m_pTreeView) return outcome;
  if (call.member == kShimTreeSelect) {
    m_pTreeView->SelectItem(item);
  } else {
    // Only a non-zero integer opens the item; a missing second argument closes it.
    const bool expanded =
        call.arguments.size() > 1 && call.arguments[1].IsInteger() && call.arguments[1].GetInt() != 0;
    m_pTreeView->Expand(item, expanded);
  }
  return outcome;
}

// Returns the item that children hang under: the node's own, or the parent if it got none. Below a
// node of type 8 at the root, a child of type 9 thus becomes a top item with image 5. A type
// without a place drops its whole subtree.
COptionTreeView::Item COptionFrameWnd::InsertOptionNode(COptionTreeView& tree, COptionNode* node,
                                                        COptionTreeView::Item parent) {
  if (!node) return parent;
  const int32_t type = node->m_nInternalType;
  COptionTreeView::Item under = parent;
  if (type != 1 && type != 8) {
    const std::optional<ItemPlace> place = PlaceOf(type);
    if (!place) return parent;
    under = tree.InsertItem(qv::options::CaptionText(*node), place->image, node,
                            place->atTop ? COptionTreeView::kRoot : parent);
  }
  for (const COptionNodePtr& child : node->ChildNodes()) InsertOptionNode(tree, child.Peek(), under);
  return under;
}

// Adds to what the tree holds and does not empty it first. The first top item is opened, and so is
// the one that carries the second node, if there is one.
void COptionFrameWnd::FillTree(COptionNode* first, COptionNode* second) {
  if (!QV_CHECK(m_pTreeView != nullptr) || !QV_CHECK(first != nullptr)) return;
  InsertOptionNode(*m_pTreeView, first, COptionTreeView::kRoot);
  if (second) InsertOptionNode(*m_pTreeView, second, COptionTreeView::kRoot);
  const COptionTreeView::Item top = m_pTreeView->GetRootItem();
  m_pTreeView->Expand(top, true);
  for (COptionTreeView::Item item = top; item; item = m_pTreeView->GetNextSiblingItem(item)) {
    if (item != top && !m_pTreeView->ItemHasChildren(item)) continue;
    if (second && m_pTreeView->GetItemData(item) == second) {
      m_pTreeView->Expand(item, true);
      break;
    }
  }
  DrawTree();
}

void COptionFrameWnd::ClearTree() {
  // Deleting items can move the selection. With the pointer null, OnSelectionChanged returns at
  // once and no page is opened for a node on its way out.
  COptionTreeView* tree = std::exchange(m_pTreeView, nullptr);
  m_Tree.DeleteAllItems();
  m_pTreeView = tree;
}

void COptionFrameWnd::SelectNodeItem(COptionNode* node) {
  if (!m_pTreeView) return;
  COptionTreeView::Item item = m_pTreeView->FindItem(node);
  // kRoot means that the node has no item; the first top item is taken instead.
  if (item == COptionTreeView::kRoot) item = m_pTreeView->GetRootItem();
  m_hRememberedItem = item;
  // Its parents open, so that the page it shows is seen in the tree.
  for (auto parent = m_pTreeView->GetParentItem(item); parent;
       parent = m_pTreeView->GetParentItem(parent))
    m_pTreeView->Expand(parent, true);
  m_pTreeView->SelectItem(item);
  DrawTree();
}

void COptionFrameWnd::SelectStoredItem() {
  if (!QV_CHECK(m_pTreeView != nullptr)) return;
  // Nothing remembered yet: the first visible item serves, and is remembered from now on.
  if (m_hRememberedItem == COptionTreeView::kRoot)
    m_hRememberedItem = m_pTreeView->GetFirstVisibleItem();
  m_pTreeView->SelectItem(m_hRememberedItem);
  if (m_pTreeView->ItemHasChildren(m_hRememberedItem))
    m_pTreeView->Expand(m_hRememberedItem, true);
  DrawTree();
}

// Copies the nodes' present captions into the items, as after a rename, without building the tree
// anew; selection and open items are not touched.
void COptionFrameWnd::RefreshItemTexts() {
  if (!m_pTreeView) return;
  m_pTreeView->ForEachItem([this](COptionTreeView::Item item) {
    if (const COptionNode* node = m_pTreeView->GetItemData(item))
      m_pTreeView->SetItemText(item, qv::options::CaptionText(*node));
  });
  DrawTree();
}

// Filling or clearing can report a selection without a usable item or node; those end here.
void COptionFrameWnd::OnSelectionChanged(COptionTreeView::Item item) {
  if (!m_pTreeView || !m_pTreeView->HasItems()) return;
  if (COptionNode* node = m_pTreeView->GetItemData(item)) OnNodeSelected(node);
}

void COptionFrameWnd::OnWatchedNodeChanged() {
  qv::options::CallPageFunction(Handle(), "ExtModificationNode", {});
}

// Moves the watcher to the new node, makes it the current one and shows its page. The order
// matters: the handle must know the current node before the view is refreshed.
void COptionFrameWnd::OnNodeSelected(COptionNode* node) {
  if (!m_pTreeView || !node) return;
  // Releasing the old watcher may drop a reference, so the node is held until the end.
  const COptionNodePtr held(node);
  // The old watcher goes first; otherwise changes of the node left behind would still reach the
  // page.
  ReleaseFuncCallback(m_spNodeWatcher);
  m_spNodeWatcher = NewFuncCallback<&COptionFrameWnd::OnWatchedNodeChanged>(this);
  if (!node->m_cidChangeEvent.IsNull())
    AddEventHandler(node, node->m_cidChangeEvent, m_spNodeWatcher.Get());
  COptionHandle* handle = OptionHandle();
  if (!QV_CHECK(handle != nullptr)) return;
  handle->SetCurrentNode(node);
  if (const COptionTreeView::Item item = m_pTreeView->FindItem(node)) m_hRememberedItem = item;
  // Before the document is complete there is no page to refresh; the node is then only remembered
  // as current.
  if (m_pHtmlView && m_pHtmlView->m_bDocumentComplete == 1) handle->RefreshView(node, 0);
}

// Does nothing until the page is loaded, so callers may change the tree earlier and need no check
// of their own.
void COptionFrameWnd::DrawTree() {
  if (!m_pTreeView || !Host() || !Host()->IsLoaded(Window())) return;
  // Showing the splitter may close the window; the script call must not follow then.
  const std::weak_ptr<const int> life = Life();
  m_wndSplitter.Show();
  if (life.expired()) return;
  Host()->CallScript(Window(), kShimTree,
                     {DaValue(NewStringObject(m_pTreeView->Model(m_ImageList)))}, false);
}
