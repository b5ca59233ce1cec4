// The attribute-map part of an object: `Object` is the object's ComObject,
// one of whose interfaces is ISyncAttributeMap or an interface that extends it.
#pragma once

#include "attributes/AttributeTree.h"
#include "platform/ComObject.h"

namespace qv {

template <class Object>
class CAttributeMapPart : public Object {
 public:
  HRESULT GetCount(int32_t* count) override { return m_Tree.GetCount(count); }
  HRESULT GetHeadPosition(SyncPosition* position) override {
    return m_Tree.GetHeadPosition(position);
  }
  HRESULT GetTailPosition(SyncPosition* position) override {
    return m_Tree.GetTailPosition(position);
  }
  HRESULT GetNext(SyncPosition* position, IComUnknown** element) override {
    return m_Tree.GetNext(position, element);
  }
  HRESULT GetPrev(SyncPosition* position, IComUnknown** element) override {
    return m_Tree.GetPrev(position, element);
  }
  HRESULT RemoveElementByPosition(SyncPosition position) override {
    return m_Tree.RemoveElementByPosition(position);
  }
  HRESULT RemoveAll() override { return m_Tree.RemoveAll(); }
  HRESULT GetNextAssoc(SyncPosition* position, CID* id, ISyncAttribute** value) override {
    return m_Tree.GetNextAssoc(position, id, value);
  }
  HRESULT GetElement(const CID& id, ISyncAttribute** value) override {
    return m_Tree.GetElement(id, value);
  }
  HRESULT SetElement(const CID& id, ISyncAttribute* value) override {
    return m_Tree.SetElement(id, value);
  }
  HRESULT RemoveElementByKey(const CID& id) override { return m_Tree.RemoveElementByKey(id); }

 protected:
  AttributeTree m_Tree;
};

// An object whose identity is the map: `Interface` is ISyncAttributeMap or an
// interface that extends it; the object's other interfaces follow.
template <class Interface, class... Others>
using CAttributeMapImpl = CAttributeMapPart<ComObject<Interface, Others...>>;

}  // namespace qv
