/*
 * Answers neighbour questions by scanning the chain from its head, so the cost grows with the list
 * and later duplicates are never reached.
 */
#include "framework/containers/UnivList.h"

#include "framework/core/RequiredParameter.h"

QV_REGISTER_CLASS(CUnivList)
QV_REGISTER_METHOD(CUnivList, GetFirstItem)
QV_REGISTER_METHOD(CUnivList, GetLastItem)
QV_REGISTER_METHOD(CUnivList, GetNextItem)
QV_REGISTER_METHOD(CUnivList, GetPrevItem)

void CUnivList::NeighbourOfFirst(const DaValueList& in, DaValueList& out, bool after) const {
  DaValue item;
  if (!RequiredDef(in, item)) return;
  const Node* node = m_Items.Head();
  while (node && !(node->value == item)) node = node->next;
  if (!node) return;
  // In a, b, a, c the item after a is b; without a neighbour, out stays untouched.
  if (const Node* neighbour = after ? node->next : node->prev) out.SetDef(neighbour->value);
}

void CUnivList::MGetNextItem(DaValueList& in, DaValueList& out) { NeighbourOfFirst(in, out, true); }

void CUnivList::MGetPrevItem(DaValueList& in, DaValueList& out) {
  NeighbourOfFirst(in, out, false);
}
