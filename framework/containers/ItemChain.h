// The items of a list in order: a doubly linked chain of nodes, each staying
// where it is until it is removed, so positions on nodes stay valid.
#pragma once

#include <cstdint>

#include "framework/containers/CollectionObject.h"

class CItemChain {
 public:
  struct Node : CPositionNode {
    explicit Node(const DaValue& item) : value(item) {}
    DaValue value;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  CItemChain() = default;
  CItemChain(const CItemChain&) = delete;
  CItemChain& operator=(const CItemChain&) = delete;
  ~CItemChain() { Clear(); }

  Node* Head() const { return m_pHead; }
  Node* Tail() const { return m_pTail; }
  int32_t Count() const { return m_nCount; }
  // The n-th node from the head, counting from 0; null when out of range.
  Node* NodeAt(int64_t index) const;

  // A null anchor puts the item at the end (InsertAfter) or the front (InsertBefore).
  Node* InsertAfter(Node* anchor, const DaValue& item);
  Node* InsertBefore(Node* anchor, const DaValue& item);
  // The node's value is released after the node has left the chain.
  void Remove(Node* node);
  // The values are released after the chain is empty.
  void Clear();

  static Node* NodeOf(Position position) { return static_cast<Node*>(position); }

 private:
  void Link(Node* node, Node* prev, Node* next);

  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int32_t m_nCount = 0;
};
