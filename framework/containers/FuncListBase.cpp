/*
 * Keeps a list's values in a linked chain and guards that chain against removals during walks.
 * Inserting and removing also call hooks, with which derived lists can refuse duplicates and
 * follow items that come and go. Serialize hands over the items first and then the object's
 * members under their own key, and DeserializeChildren tells the two apart by that key.
 */
#include "framework/containers/FuncListBase.h"

#include "framework/core/MemberDescriptor.h"
#include "framework/core/Serialization.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

void CFuncListBase::UnregisterObjectID() {
  RemoveAll();
  CCollectionObject::UnregisterObjectID();
}

void CFuncListBase::InitMembers() {
  CCollectionObject::InitMembers();
  RemoveAll();
}

void CFuncListBase::RemoveAll() {
  // Clearing frees the nodes a walk still steps through, so even one walk is enough to refuse;
  // RemoveAt tolerates one.
  if (m_nWalks > 0) {
    QV_GENERAL_ERROR("CFuncListBase::RemoveAll");
    return;
  }
  OnAllRemoved();
  m_Items.Clear();
}

const DaValue& CFuncListBase::GetValueAt(Position position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  return CItemChain::NodeOf(position)->value;
}

const DaValue& CFuncListBase::GetHead() const {
  return m_Items.Head() ? m_Items.Head()->value : FalseValue;
}

const DaValue& CFuncListBase::GetTail() const {
  return m_Items.Tail() ? m_Items.Tail()->value : FalseValue;
}

const DaValue& CFuncListBase::GetNext(Position& position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  const Node* node = CItemChain::NodeOf(position);
  // Moves on before answering, so the caller may remove the element just read and continue; after
  // the tail the position is null.
  position = node->next;
  return node->value;
}

const DaValue& CFuncListBase::GetPrev(Position& position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  const Node* node = CItemChain::NodeOf(position);
  position = node->prev;
  return node->value;
}

Position CFuncListBase::InsertAfter(Position position, const DaValue& value) {
  // A refused value is no error: the caller gets the position of the node already present, which
  // may be elsewhere than asked.
  if (Node* present = RefuseDuplicate(value)) return present;
  Node* node = m_Items.InsertAfter(CItemChain::NodeOf(position), value);
  OnItemAdded(node);
  return node;
}

Position CFuncListBase::InsertBefore(Position position, const DaValue& value) {
  if (Node* present = RefuseDuplicate(value)) return present;
  Node* node = m_Items.InsertBefore(CItemChain::NodeOf(position), value);
  OnItemAdded(node);
  return node;
}

void CFuncListBase::RemoveAt(Position position) {
  if (!QV_CHECK(position != nullptr)) return;
  // One walk is taken to be the caller's own: MIterate removes with the count at 1, while a second
  // walk makes it 2 and the removal is refused.
  if (m_nWalks > 1) {
    QV_GENERAL_ERROR("CFuncListBase::RemoveAt");
    return;
  }
  Node* node = CItemChain::NodeOf(position);
  // The copy outlives the node, which is deleted before OnItemRemoved needs the value.
  const DaValue item = node->value;
  OnItemLeaving(node);
  m_Items.Remove(node);
  OnItemRemoved(item);
}

void CFuncListBase::LSetAt(Position position, const DaValue& value) {
  if (!QV_CHECK(position != nullptr)) return;
  CItemChain::NodeOf(position)->value = value;
}

int CFuncListBase::Serialize(CObjectVisitor& visitor) {
  {
    CWalkToken walk;
    TakeWalkToken(walk);
    for (const Node* node = m_Items.Head(); node; node = node->next)
      if (!visitor.Visit(node->value, NullValue, nullptr)) return 0;
  }
  CSPtr members;
  LToMapOfMembersEx(members, MEMBER_NOT_STORED, 0);
  if (!members) return 1;
  return visitor.Visit(DaValue(members), KEY_CONTAINER_MEMBERS, nullptr) ? 1 : 0;
}

int CFuncListBase::DeserializeChildren(CReadingContext&, const DaValue& value, const DaValue& key) {
  if (key.IsKeyEqual(KEY_CONTAINER_MEMBERS))
    return SetMembersFromMap(value, "CFuncListBase::DeserializeChildren");
  AddItem(value);
  return 1;
}

int CFuncListBase::CopyFromOther(CFunc* other) {
  auto* source = dynamic_cast<CFuncListBase*>(other);
  if (!QV_CHECK(source != nullptr)) return 1;
  CopyMembers(other);
  if (HasPendingError()) return 1;
  CWalkToken walk;
  source->TakeWalkToken(walk);
  for (const Node* node = source->m_Items.Head(); node && !HasPendingError(); node = node->next) {
    const DaValue copy = DaValue::Duplicate(node->value);
    if (!HasPendingError()) AddTail(copy);
  }
  // Answers 0 for success and 1 for failure, the reverse of Serialize.
  return HasPendingError() ? 1 : 0;
}
