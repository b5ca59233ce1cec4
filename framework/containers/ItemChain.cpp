/*
 * Keeps a doubly linked chain of nodes that it owns, with its head, tail and count.
 */
#include "framework/containers/ItemChain.h"

#include <memory>

CItemChain::Node* CItemChain::NodeAt(int64_t index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  Node* node = m_pHead;
  for (; index > 0; --index) node = node->next;
  return node;
}

// A null neighbour means an end of the chain: in an empty chain the node becomes head and tail at
// once.
void CItemChain::Link(Node* node, Node* prev, Node* next) {
  node->prev = prev;
  node->next = next;
  (prev ? prev->next : m_pHead) = node;
  (next ? next->prev : m_pTail) = node;
  ++m_nCount;
}

CItemChain::Node* CItemChain::InsertAfter(Node* anchor, const DaValue& item) {
  Node* node = new Node(item);
  Link(node, anchor ? anchor : m_pTail, anchor ? anchor->next : nullptr);
  return node;
}

CItemChain::Node* CItemChain::InsertBefore(Node* anchor, const DaValue& item) {
  Node* node = new Node(item);
  Link(node, anchor ? anchor->prev : nullptr, anchor ? anchor : m_pHead);
  return node;
}

void CItemChain::Remove(Node* node) {
  (node->prev ? node->prev->next : m_pHead) = node->next;
  (node->next ? node->next->prev : m_pTail) = node->prev;
  --m_nCount;
  // Deletes the node on return, when links and count are already right, so whatever the value's
  // release sets off finds a whole chain.
  std::unique_ptr<Node> removed(node);
}

void CItemChain::Clear() {
  Node* node = m_pHead;
  m_pHead = m_pTail = nullptr;
  m_nCount = 0;
  while (node) {
    std::unique_ptr<Node> removed(node);
    // Read here because the node is deleted at the end of this pass.
    node = node->next;
  }
}
