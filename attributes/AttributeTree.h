// The elements of an attribute map and the map's operations, for every class
// that is an attribute map (the map itself, item characteristics, the option
// maps of backends): a balanced tree by ID whose nodes also form a chain in ID
// order, so that a position (a node) moves on without a search and stays valid
// until its element is removed.
#pragma once

#include <map>

#include "attributes/SyncCollections.h"
#include "platform/ComPtr.h"

namespace qv {

class AttributeTree {
 public:
  AttributeTree() = default;
  AttributeTree(const AttributeTree&) = delete;
  AttributeTree& operator=(const AttributeTree&) = delete;

  HRESULT GetCount(int32_t* count) const;
  HRESULT GetHeadPosition(SyncPosition* position) const;
  HRESULT GetTailPosition(SyncPosition* position) const;
  HRESULT GetNext(SyncPosition* position, IComUnknown** element) const;
  HRESULT GetPrev(SyncPosition* position, IComUnknown** element) const;
  HRESULT RemoveElementByPosition(SyncPosition position);
  HRESULT RemoveAll();
  HRESULT GetNextAssoc(SyncPosition* position, CID* id, ISyncAttribute** value) const;
  HRESULT GetElement(const CID& id, ISyncAttribute** value) const;
  HRESULT SetElement(const CID& id, ISyncAttribute* value);
  HRESULT RemoveElementByKey(const CID& id);

  // The value under the ID, held by the tree; null when absent.
  ISyncAttribute* Find(const CID& id) const;

 private:
  struct Node {
    const CID* id;
    ComPtr<ISyncAttribute> value;
    Node* prev;
    Node* next;
  };
  // The 128-bit little-endian order: the high half first, then the low half.
  struct IdOrder {
    bool operator()(const CID& left, const CID& right) const {
      return left.Word(1) != right.Word(1) ? left.Word(1) < right.Word(1)
                                           : left.Word(0) < right.Word(0);
    }
  };

  static Node* NodeAt(SyncPosition position) { return reinterpret_cast<Node*>(position); }
  static SyncPosition PositionOf(Node* node) { return reinterpret_cast<SyncPosition>(node); }
  void Unlink(Node& node);

  std::map<CID, Node, IdOrder> m_Nodes;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
};

}  // namespace qv
