/*
 * Copies, compares and weakens tagged values, where a payload may be a counted reference.
 */
#include "framework/core/DaValue.h"

#include "framework/errors/Assert.h"

DaValue& DaValue::operator=(const DaValue& other) {
  if (!QV_CHECK(this != &other)) return *this;
  // Copy first: releasing the old payload may destroy the object that owns `other`.
  DaValue copy(other);
  *this = std::move(copy);
  return *this;
}

bool DaValue::operator==(const DaValue& other) const {
  if (IsReference() && other.IsReference()) {
    // Strong and weak references to one object are equal, but a null strong value differs from a
    // null weak one, since the types are compared too.
    if (m_nPayload == 0 || other.m_nPayload == 0)
      return m_nType == other.m_nType && m_nPayload == other.m_nPayload;
    return m_nPayload == other.m_nPayload;
  }
  return m_nType == other.m_nType && m_nPayload == other.m_nPayload;
}

void DaValue::MakeWeak() {
  if (!IsStrong()) return;
  auto* object = reinterpret_cast<CFunc*>(m_nPayload);
  object->AddWeakRef();
  m_nType = kWeak;
  object->ReleaseStrongRef();
}
