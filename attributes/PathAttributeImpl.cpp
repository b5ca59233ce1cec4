/*
 * Keeps the state that path objects share: references to parent and name, the chain of a root's
 * legs, and a block of bytes. Names, parents and member maps go out as new references, while the
 * byte block is only lent to the caller.
 */
#include "attributes/PathAttributeImpl.h"

#include "attributes/SyncErrors.h"

namespace qv {

HRESULT ISyncPathAttributeImpl::GetParentPath(ISyncPathAttribute** parent) {
  if (!parent) return QV_STORAGE_GENERAL_ERROR("ISyncPathAttributeImpl::GetParentPath");
  m_spParent.CopyTo(parent);
  return S_OK;
}

HRESULT ISyncPathAttributeImpl::GetName(ISyncAttribute** name) {
  if (!name) return QV_STORAGE_GENERAL_ERROR("ISyncPathAttributeImpl::GetName");
  m_spName.CopyTo(name);
  return S_OK;
}

void ISyncPathAttributeImpl::SetParentAndName(ISyncPathAttribute* parent, ISyncAttribute* name) {
  if (m_spParent.Get() != parent) m_spParent = ComPtr<ISyncPathAttribute>(parent);
  if (m_spName.Get() != name) m_spName = ComPtr<ISyncAttribute>(name);
}

HRESULT CRootLegList::Append(ISyncAttribute* name, ISyncAttributeMap* members) {
  try {
    m_Legs.push_back(Leg{ComPtr<ISyncAttribute>(name), ComPtr<ISyncAttributeMap>(members)});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The former last leg is linked only once the new one is stored. A walk still standing on that
  // leg will reach the new one; a walk already past the end stays at null.
  if (m_Legs.size() > 1) m_Legs[m_Legs.size() - 2].next = &m_Legs.back();
  return S_OK;
}

HRESULT CRootLegList::GetHeadPosition(SyncPosition* position) const {
  if (!position) return E_POINTER;
  *position =
      m_Legs.empty() ? nullptr : reinterpret_cast<SyncPosition>(const_cast<Leg*>(&m_Legs.front()));
  return S_OK;
}

HRESULT CRootLegList::GetNext(SyncPosition* position, ISyncAttribute** name,
                              ISyncAttributeMap** members) const {
  if (!position || !*position) return E_FAIL;
  const Leg* leg = reinterpret_cast<const Leg*>(*position);
  if (name) leg->name.CopyTo(name);
  if (members) leg->members.CopyTo(members);
  *position = reinterpret_cast<SyncPosition>(leg->next);
  return S_OK;
}

// The halves are summed separately, with no carry from one to the other. A leg that occurs twice
// counts twice.
CID CRootLegList::AttributeIdSum() const {
  uint64_t first = NullCID.Word(0), second = NullCID.Word(1);
  for (const Leg& leg : m_Legs) {
    CID id;
    if (!leg.name || Failed(leg.name->GetAttrubuteID(&id))) continue;
    first += id.Word(0);
    second += id.Word(1);
  }
  return CID::FromWords(first, second);
}

// The pointer leads into the block itself and holds only until the next successful SetData or the
// end of the owner.
HRESULT CPathAttributeDataBlock::GetData(const uint8_t** bytes, uint64_t* length) const {
  if (!bytes || !length) return E_POINTER;
  *bytes = m_Bytes.empty() ? nullptr : m_Bytes.data();
  *length = m_Bytes.size();
  return S_OK;
}

HRESULT CPathAttributeDataBlock::SetData(const uint8_t* bytes, uint64_t length) {
  if (length != 0 && !bytes) return E_POINTER;
  try {
    // Copying before the swap keeps the old bytes when memory runs out, and lets the input point
    // into the present block.
    std::vector<uint8_t> copy(bytes, bytes + length);
    m_Bytes.swap(copy);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace qv
