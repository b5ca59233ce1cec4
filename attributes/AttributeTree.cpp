/*
 * Keeps attribute values in a map sorted by ID and links its nodes into a chain in the same order.
 * Look-ups go through the map, while walks follow the chain from a head or tail position, which is
 * a node's address. SetElement and Unlink keep both structures in step, so each insertion or
 * removal has to pass through them or, as RemoveAll does, reset both ends.
 */
#include "attributes/AttributeTree.h"

#include <iterator>
#include <new>

namespace qv {

HRESULT AttributeTree::GetCount(int32_t* count) const {
  if (!count) return E_POINTER;
  *count = static_cast<int32_t>(m_Nodes.size());
  return S_OK;
}

HRESULT AttributeTree::GetHeadPosition(SyncPosition* position) const {
  if (!position) return E_POINTER;
  *position = PositionOf(m_pHead);
  return S_OK;
}

HRESULT AttributeTree::GetTailPosition(SyncPosition* position) const {
  if (!position) return E_POINTER;
  *position = PositionOf(m_pTail);
  return S_OK;
}

HRESULT AttributeTree::GetNext(SyncPosition* position, IComUnknown** element) const {
  if (!position || !*position || !element) return E_FAIL;
  // The position moves on before the caller sees the element, so the element just returned may be
  // removed during a walk. After the last one the position is null, which ends the loop.
  Node* node = NodeAt(*position);
  *element = node->value.Get();
  (*element)->AddRef();
  *position = PositionOf(node->next);
  return S_OK;
}

HRESULT AttributeTree::GetPrev(SyncPosition* position, IComUnknown** element) const {
  if (!position || !*position || !element) return E_FAIL;
  Node* node = NodeAt(*position);
  *element = node->value.Get();
  (*element)->AddRef();
  *position = PositionOf(node->prev);
  return S_OK;
}

HRESULT AttributeTree::GetNextAssoc(SyncPosition* position, CID* id, ISyncAttribute** value) const {
  if (!position || !*position || !id || !value) return E_FAIL;
  Node* node = NodeAt(*position);
  *id = *node->id;
  node->value.CopyTo(value);
  *position = PositionOf(node->next);
  return S_OK;
}

HRESULT AttributeTree::GetElement(const CID& id, ISyncAttribute** value) const {
  if (!value) return E_POINTER;
  *value = Find(id);
  if (*value) (*value)->AddRef();
  return S_OK;
}

ISyncAttribute* AttributeTree::Find(const CID& id) const {
  const auto found = m_Nodes.find(id);
  return found == m_Nodes.end() ? nullptr : found->second.value.Get();
}

HRESULT AttributeTree::SetElement(const CID& id, ISyncAttribute* value) {
  if (!value) return E_FAIL;
  const auto found = m_Nodes.find(id);
  if (found != m_Nodes.end()) {
    // Only the value changes: the node and its links stay, so positions on this element remain
    // valid.
    found->second.value = ComPtr<ISyncAttribute>(value);  // the old one is released last
    return S_OK;
  }
  try {
    const auto [at, inserted] =
        m_Nodes.try_emplace(id, Node{nullptr, ComPtr<ISyncAttribute>(value), nullptr, nullptr});
    Node& node = at->second;
    // Map nodes do not move when others are inserted or erased, so pointers to the key and to
    // neighbouring nodes can be kept.
    node.id = &at->first;
    // The map gives the neighbours: inserting 2 between 1 and 3 sets prev to 1 and next to 3, then
    // points both back at 2. Without a neighbour, the head or tail is set instead.
    node.prev = at == m_Nodes.begin() ? nullptr : &std::prev(at)->second;
    node.next = std::next(at) == m_Nodes.end() ? nullptr : &std::next(at)->second;
    (node.prev ? node.prev->next : m_pHead) = &node;
    (node.next ? node.next->prev : m_pTail) = &node;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void AttributeTree::Unlink(Node& node) {
  (node.prev ? node.prev->next : m_pHead) = node.next;
  (node.next ? node.next->prev : m_pTail) = node.prev;
}

HRESULT AttributeTree::RemoveElementByPosition(SyncPosition position) {
  if (!position) return E_FAIL;
  Node& node = *NodeAt(position);
  Unlink(node);
  // The value goes after its node has left the tree.
  const ComPtr<ISyncAttribute> removed = std::move(node.value);
  // The key lies inside the node being erased, hence the copy.
  const CID id = *node.id;
  m_Nodes.erase(id);
  return S_OK;
}

HRESULT AttributeTree::RemoveElementByKey(const CID& id) {
  const auto found = m_Nodes.find(id);
  if (found == m_Nodes.end()) return E_FAIL;
  return RemoveElementByPosition(PositionOf(&found->second));
}

HRESULT AttributeTree::RemoveAll() {
  // Swapped out first, so the values are released when the tree is already empty; a release that
  // reaches back into it finds no half-removed nodes.
  std::map<CID, Node, IdOrder> removed;
  removed.swap(m_Nodes);
  m_pHead = m_pTail = nullptr;
  return S_OK;
}

}  // namespace qv
