/*
 * Stores children in a CUnivMap that is created with the first SetChildSolution and released after
 * deactivation. Without a map the getters answer with no child and no keys, so callers need not
 * test for one.
 */
#include "engine/solution/SlnWChildMap.h"

#include "framework/containers/UnivMap.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CSlnWChildMap)
QV_REGISTER_MEMBER(CSlnWChildMap, m_ChildrenMapPtr, CStrongMember, MEMBER_NOT_STORED)

void CSlnWChildMap::DeactivateSolution() {
  // The base goes first, while the child getters still find the map; released earlier, it would
  // make the node look childless.
  CSlnBase::DeactivateSolution();
  m_ChildrenMapPtr.Release();
}

CSPtr CSlnWChildMap::GetChildSolutionsMap() { return m_ChildrenMapPtr; }

CSPtr CSlnWChildMap::GetChildSolution(const DaValue& key) {
  if (!m_ChildrenMapPtr) return CSPtr();
  const DaValue child = m_ChildrenMapPtr->GetMember(key);
  CFunc* object = child.GetPtr();
  return CSPtr(LiveCast<CFunc>(object));
}

void CSlnWChildMap::SetChildSolution(const DaValue& key, const CSPtr& child) {
  if (!m_ChildrenMapPtr) m_ChildrenMapPtr = CreateObjectByClassKey(CUnivMap::ClassKey());
  if (!m_ChildrenMapPtr) {
    QV_GENERAL_ERROR("CSlnWChildMap::SetChildSolution");
    return;
  }
  // This second reference keeps the map alive through the store, even if m_ChildrenMapPtr is
  // released meanwhile.
  const CSPtr map = m_ChildrenMapPtr;
  map->LSet(key, child ? DaValue(child) : DaValue());
}

std::vector<DaValue> CSlnWChildMap::GetChildSolutionKeys() {
  // The keys are copied out, so a caller may change the map while going through them.
  std::vector<DaValue> keys;
  const auto* children = LiveCast<CUnivMap>(m_ChildrenMapPtr.Get());
  if (!children) return keys;
  keys.reserve(static_cast<size_t>(children->GetKeyCount()));
  DaValue key, value;
  for (Position position = children->GetStartPosition(); position;) {
    children->GetNextAssoc(position, key, value);
    keys.push_back(key);
  }
  return keys;
}
