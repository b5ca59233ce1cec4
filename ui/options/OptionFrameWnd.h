// COptionFrameWnd: the options window's frame. Its page is split in two
// panes: on the left the tree of option pages (COptionTreeView, drawn by the
// shim from the model the frame sends), on the right the page of the node
// selected there. The width of the tree pane is kept in the window setting
// "splitter_position".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/HtmlFrameWnd.h"
#include "ui/SaveSplitterPosition.h"
#include "ui/options/OptionTreeView.h"

class COptionHandle;

// The shim's tree: the program draws it, the page reports the user's choices.
inline constexpr std::string_view kShimTree = "__quelvarTree";
inline constexpr std::string_view kShimTreeSelect = "__quelvarTreeSelect";
inline constexpr std::string_view kShimTreeExpand = "__quelvarTreeExpand";

class COptionFrameWnd final : public CDAHtmlFrameWnd {
 public:
  static constexpr int32_t kDefaultTreeWidth = 210;
  static constexpr int32_t kFirstIcon = 320;
  static constexpr int32_t kIconCount = 13;

  explicit COptionFrameWnd(CWPtr handle);
  ~COptionFrameWnd() override;

  // The panes and the tree's images first, then the window and its page.
  bool CreateFrame() override;
  std::unique_ptr<CDAHtmlView> CreateView() override;
  // The placement, then the tree pane's width.
  void SaveWindowPosition() override;
  CPageSession::MemberOutcome OnMember(const CPageSession::MemberCall& call) override;

  void FillTree(COptionNode* first, COptionNode* second);
  // Empties the tree; no selection is handled meanwhile.
  void ClearTree();
  void SelectNodeItem(COptionNode* node);
  void SelectStoredItem();
  void RefreshItemTexts();
  void OnNodeSelected(COptionNode* node);
  // The item of the node's internal type under `parent`, then its children;
  // the item its children went under.
  COptionTreeView::Item InsertOptionNode(COptionTreeView& tree, COptionNode* node,
                                         COptionTreeView::Item parent);
  // Sends the tree to the page, and lays the panes out; nothing before it loaded.
  void DrawTree();

  CSaveSplitterPosition m_wndSplitter;
  COptionTreeView* m_pTreeView = nullptr;
  CDAHtmlView* m_pPageView = nullptr;
  // The addresses, in the skin, of the icons that could be had.
  std::vector<std::string> m_ImageList;
  CSPtr m_spNodeWatcher;
  COptionTreeView::Item m_hRememberedItem = COptionTreeView::kRoot;

 private:
  COptionHandle* OptionHandle() const;
  void OnCreateClient();
  void OnSelectionChanged(COptionTreeView::Item item);
  void OnWatchedNodeChanged();

  COptionTreeView m_Tree;
};
