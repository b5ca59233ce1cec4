// The object list: COM objects in order, in a doubly linked chain whose nodes
// are the positions.
#include <new>

#include "attributes/AttributeFactory.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"

namespace qv {
namespace {

// Each node owns one reference to its object. A position is the node's address, so it stays valid
// while other nodes come and go, and ends with its own node.
class CSyncObjectList final : public ComObject<ISyncObjectList> {
 public:
  // The links between nodes are raw pointers, so the nodes, and the references they hold, have to
  // be freed here.
  ~CSyncObjectList() override { RemoveAll(); }

  HRESULT GetCount(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = m_nCount;
    return S_OK;
  }
  HRESULT GetHeadPosition(SyncPosition* position) override { return Tell(position, m_pHead); }
  HRESULT GetTailPosition(SyncPosition* position) override { return Tell(position, m_pTail); }
  HRESULT GetNext(SyncPosition* position, IComUnknown** element) override {
    return Step(position, element, &Node::next);
  }
  HRESULT GetPrev(SyncPosition* position, IComUnknown** element) override {
    return Step(position, element, &Node::prev);
  }
  // The links on both sides, or the list's ends where there is no neighbour, are moved past the
  // node before it is deleted. A caller that removes while walking must step on first, as the
  // position is dangling afterwards.
  HRESULT RemoveElementByPosition(SyncPosition position) override {
    if (!position) return E_FAIL;
    Node* node = NodeAt(position);
    (node->prev ? node->prev->next : m_pHead) = node->next;
    (node->next ? node->next->prev : m_pTail) = node->prev;
    --m_nCount;
    delete node;
    return S_OK;
  }
  HRESULT RemoveAll() override {
    while (m_pHead) RemoveElementByPosition(PositionOf(m_pHead));
    return S_OK;
  }
  // On an empty list both ends are null, so the new node becomes head and tail alike.
  HRESULT AddHead(IComUnknown* object) override { return Insert(object, nullptr, m_pHead); }
  HRESULT AddTail(IComUnknown* object) override { return Insert(object, m_pTail, nullptr); }
  HRESULT SetAt(SyncPosition position, IComUnknown* object) override {
    if (!position) return E_FAIL;
    if (!object) return E_POINTER;
    NodeAt(position)->object = ComPtr<IComUnknown>(object);
    return S_OK;
  }
  // The search starts behind the given position, or at the head for null, so passing a result back
  // in finds the next match. No match is S_OK with a null position.
  HRESULT Find(IComUnknown* object, SyncPosition* position) override {
    if (!position) return E_POINTER;
    // One object may have different pointers for different interfaces; only its IComUnknown
    // pointers can be compared for identity.
    const ComPtr<IComUnknown> wanted = QueryAs<IComUnknown>(object);
    Node* node = *position ? NodeAt(*position)->next : m_pHead;
    while (node && !(wanted && QueryAs<IComUnknown>(node->object.Get()) == wanted))
      node = node->next;
    *position = PositionOf(node);
    return S_OK;
  }

 private:
  struct Node {
    ComPtr<IComUnknown> object;
    Node* prev;
    Node* next;
  };

  static Node* NodeAt(SyncPosition position) { return reinterpret_cast<Node*>(position); }
  static SyncPosition PositionOf(Node* node) { return reinterpret_cast<SyncPosition>(node); }

  static HRESULT Tell(SyncPosition* position, Node* node) {
    if (!position) return E_POINTER;
    *position = PositionOf(node);
    return S_OK;
  }
  // Hands out the element at the position and then moves on. With A and B in the list, GetNext
  // from A yields A, then B, and the third call fails on the null position.
  static HRESULT Step(SyncPosition* position, IComUnknown** element, Node* Node::*towards) {
    if (!position || !*position || !element) return E_FAIL;
    Node* node = NodeAt(*position);
    node->object.CopyTo(element);
    *position = PositionOf(node->*towards);
    return S_OK;
  }
  HRESULT Insert(IComUnknown* object, Node* prev, Node* next) {
    if (!object) return E_POINTER;
    Node* node = new (std::nothrow) Node{ComPtr<IComUnknown>(object), prev, next};
    if (!node) return E_OUTOFMEMORY;
    (prev ? prev->next : m_pHead) = node;
    (next ? next->prev : m_pTail) = node;
    ++m_nCount;
    return S_OK;
  }

  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int32_t m_nCount = 0;
};

}  // namespace

HRESULT CreateObjectList(ISyncObjectList** list) {
  if (!list) return E_POINTER;
  *list = NewComObject<CSyncObjectList>();
  return *list ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qv
