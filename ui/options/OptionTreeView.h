// COptionTreeView: the tree of option pages on the left of the options
// window, kept as a model the page's shim draws. Each item carries the
// option node it stands for; a click or a key that moves the selection in
// the page comes back as a selection change, as a tree control reports one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/options/OptionNode.h"

class COptionTreeView {
 public:
  // An item is its number from 1; 0 is the tree's root, above the top items.
  using Item = int32_t;
  static constexpr Item kRoot = 0;

  // Told of every change of the selection, with the new item.
  void SetSelectionHandler(std::function<void(Item)> handler) { m_OnSelected = std::move(handler); }

  // After the last child of `parent`.
  Item InsertItem(const std::string& text, int32_t image, COptionNode* node, Item parent);
  // Every item goes; the deletion reports no selection.
  void DeleteAllItems();
  bool HasItems() const { return !m_Items.empty(); }

  Item GetRootItem() const { return GetChildItem(kRoot); }
  Item GetChildItem(Item item) const;
  Item GetNextSiblingItem(Item item) const;
  Item GetParentItem(Item item) const;
  // The first top item: the first one the user sees.
  Item GetFirstVisibleItem() const { return GetRootItem(); }
  Item GetSelectedItem() const { return m_Selected; }
  bool ItemHasChildren(Item item) const { return GetChildItem(item) != kRoot; }
  // Selects the item (none for 0) and reports the change.
  bool SelectItem(Item item);
  bool Expand(Item item, bool expanded);
  bool IsExpanded(Item item) const;
  void SetItemText(Item item, const std::string& text);
  std::string GetItemText(Item item) const;
  int32_t GetItemImage(Item item) const;
  // The node the item carries; null when it has none or the node is gone.
  COptionNode* GetItemData(Item item) const;
  // Depth first from the first top item: an item, its children, its siblings.
  void ForEachItem(const std::function<void(Item)>& visit) const;
  // The item of the node; 0 when the node has none.
  Item FindItem(const COptionNode* node) const;

  // The model the page draws: the image addresses and the items, each with
  // its text, image, node ID, open and selected state and its children.
  std::string Model(const std::vector<std::string>& images) const;

 private:
  struct Entry {
    std::string text;
    int32_t image = 0;
    CWPtr node;
    Item parent = kRoot;
    std::vector<Item> children;
    bool expanded = false;
  };
  const Entry* Find(Item item) const;
  const std::vector<Item>& ChildrenOf(Item item) const;
  void AppendItems(std::string& json, const std::vector<Item>& items) const;

  std::vector<Entry> m_Items;  // item N at N - 1
  std::vector<Item> m_TopItems;
  Item m_Selected = kRoot;
  std::function<void(Item)> m_OnSelected;
};
