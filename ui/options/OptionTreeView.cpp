/*
 * Keeps the tree as a flat vector of entries that refer to one another by number, and writes it
 * out as JSON for the page. Insertion appends an entry and links its number into the parent's
 * child list or the top list; the reading methods go through Find and ChildrenOf, which turn
 * unknown numbers into empty answers. Entries are not removed singly, so a number stays good until
 * DeleteAllItems. Nodes are held weakly and checked again at each read.
 */
#include "ui/options/OptionTreeView.h"

#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/values/KeyConversions.h"
#include "ui/bridge/ScriptValues.h"

const COptionTreeView::Entry* COptionTreeView::Find(Item item) const {
  // Item 1 is at index 0: with three entries, item 3 gives index 2, while 0, 4 and negative
  // numbers give null.
  if (item <= 0 || static_cast<size_t>(item) > m_Items.size()) return nullptr;
  return &m_Items[static_cast<size_t>(item) - 1];
}

const std::vector<COptionTreeView::Item>& COptionTreeView::ChildrenOf(Item item) const {
  // Static, so that the reference returned for an unknown item stays valid after the call.
  static const std::vector<Item> none;
  if (item == kRoot) return m_TopItems;
  const Entry* entry = Find(item);
  return entry ? entry->children : none;
}

COptionTreeView::Item COptionTreeView::InsertItem(const std::string& text, int32_t image,
                                                  COptionNode* node, Item parent) {
  if (parent != kRoot && !Find(parent)) return kRoot;
  // This may move the whole vector, so the parent is reached by index afterwards and no Entry
  // pointer may be kept across an insertion.
  m_Items.push_back({text, image, CWPtr(node), parent, {}, false});
  const Item item = static_cast<Item>(m_Items.size());
  (parent == kRoot ? m_TopItems : m_Items[static_cast<size_t>(parent) - 1].children)
      .push_back(item);
  return item;
}

// Sets the selection directly instead of through SelectItem, so the handler is not called.
// Numbering starts again at 1: an item number kept from before may name a different entry later.
void COptionTreeView::DeleteAllItems() {
  m_Items.clear();
  m_TopItems.clear();
  m_Selected = kRoot;
}

COptionTreeView::Item COptionTreeView::GetChildItem(Item item) const {
  const std::vector<Item>& children = ChildrenOf(item);
  return children.empty() ? kRoot : children.front();
}

COptionTreeView::Item COptionTreeView::GetNextSiblingItem(Item item) const {
  const Entry* entry = Find(item);
  if (!entry) return kRoot;
  const std::vector<Item>& siblings = ChildrenOf(entry->parent);
  // Writing i + 1 < size leaves out the last sibling, which has no next one, and avoids the
  // wrap-around of size - 1 on an empty list.
  for (size_t i = 0; i + 1 < siblings.size(); ++i)
    if (siblings[i] == item) return siblings[i + 1];
  return kRoot;
}

COptionTreeView::Item COptionTreeView::GetParentItem(Item item) const {
  const Entry* entry = Find(item);
  return entry ? entry->parent : kRoot;
}

bool COptionTreeView::SelectItem(Item item) {
  if (item != kRoot && !Find(item)) return false;
  // Selecting the same item again is a success without a report, so a handler that selects its own
  // item does not call itself forever.
  if (item == m_Selected) return true;
  // Stored before the report, so the handler already reads the new item from GetSelectedItem.
  m_Selected = item;
  if (m_OnSelected) m_OnSelected(item);
  return true;
}

bool COptionTreeView::Expand(Item item, bool expanded) {
  if (!Find(item)) return false;
  m_Items[static_cast<size_t>(item) - 1].expanded = expanded;
  return true;
}

bool COptionTreeView::IsExpanded(Item item) const {
  const Entry* entry = Find(item);
  return entry && entry->expanded;
}

void COptionTreeView::SetItemText(Item item, const std::string& text) {
  if (Find(item)) m_Items[static_cast<size_t>(item) - 1].text = text;
}

std::string COptionTreeView::GetItemText(Item item) const {
  const Entry* entry = Find(item);
  return entry ? entry->text : std::string();
}

int32_t COptionTreeView::GetItemImage(Item item) const {
  const Entry* entry = Find(item);
  return entry ? entry->image : -1;
}

COptionNode* COptionTreeView::GetItemData(Item item) const {
  const Entry* entry = Find(item);
  return entry ? LiveCast<COptionNode>(entry->node.Get()) : nullptr;
}

void COptionTreeView::ForEachItem(const std::function<void(Item)>& visit) const {
  // A std::function, because the lambda has to call itself by name. The lists it walks live inside
  // the entries, so `visit` must not insert or delete items.
  const std::function<void(const std::vector<Item>&)> walk = [&](const std::vector<Item>& items) {
    for (const Item item : items) {
      visit(item);
      walk(ChildrenOf(item));
    }
  };
  walk(m_TopItems);
}

COptionTreeView::Item COptionTreeView::FindItem(const COptionNode* node) const {
  Item found = kRoot;
  if (!node) return found;
  ForEachItem([&](Item item) {
    // The walk cannot be stopped early; this test keeps the first match when several items carry
    // the node.
    if (found == kRoot && GetItemData(item) == node) found = item;
  });
  return found;
}

void COptionTreeView::AppendItems(std::string& json, const std::vector<Item>& items) const {
  json += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    // Needs no null test: the child lists hold numbers that InsertItem handed out, and
    // DeleteAllItems clears lists and entries together.
    const Entry& entry = *Find(items[i]);
    if (i > 0) json += ',';
    json += "{\"id\":" + std::to_string(items[i]) + ",\"text\":";
    qv::AppendJsonString(json, entry.text);
    json += ",\"image\":" + std::to_string(entry.image) + ",\"node\":";
    COptionNode* node = GetItemData(items[i]);
    // The page gets the node's ID as hex text, or an empty string when the item has no live node.
    qv::AppendJsonString(
        json, node ? qv::IDToHexText(CID(CThreadGlobals::Instance().FuncToID(node))) : "");
    json += entry.expanded ? ",\"expanded\":true" : ",\"expanded\":false";
    json += items[i] == m_Selected ? ",\"selected\":true" : ",\"selected\":false";
    json += ",\"items\":";
    AppendItems(json, entry.children);
    json += '}';
  }
  json += ']';
}

std::string COptionTreeView::Model(const std::vector<std::string>& images) const {
  // Without images and items the result is {"images":[],"items":[]}, so the page finds both arrays
  // in either case.
  std::string json = "{\"images\":[";
  for (size_t i = 0; i < images.size(); ++i) {
    if (i > 0) json += ',';
    qv::AppendJsonString(json, images[i]);
  }
  json += "],\"items\":";
  AppendItems(json, m_TopItems);
  json += '}';
  return json;
}
