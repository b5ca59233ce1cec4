/*
 * Passes the questions about a storage inside a file on to the real path, the location of that
 * file. Without a real path the leg has device kind 0, no text, no identity and no leg list.
 */
#include "storage/locations/VirtualPath.h"

int32_t CVirtualPath::GetDeviceKind() const {
  return m_RealPath.Peek() ? m_RealPath.Peek()->GetDeviceKind() : 0;
}

bool CVirtualPath::IsDeviceLeg() const {
  return m_RealPath.Peek() && m_RealPath.Peek()->IsDeviceLeg();
}

bool CVirtualPath::GetAsString(std::string& text) {
  return m_RealPath.Peek() && m_RealPath.Peek()->GetAsString(text);
}

bool CVirtualPath::IsAttributesDefine() {
  return m_RealPath.Peek() && m_RealPath.Peek()->IsAttributesDefine();
}

CID CVirtualPath::GetLegID() { return m_RealPath.Peek() ? m_RealPath.Peek()->GetLegID() : NullCID; }

CTTPtr<CUnivList> CVirtualPath::GetLegList() {
  return m_RealPath.Peek() ? m_RealPath.Peek()->GetLegList() : CTTPtr<CUnivList>();
}

const char* CVirtualPath::GetSeparator() const {
  // The backslash is the fallback without a real path, and GetPrefix returns it too.
  return m_RealPath.Peek() ? m_RealPath.Peek()->GetSeparator() : "\\";
}
