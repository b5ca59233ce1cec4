/*
 * Ties a page-held external object to a program object through a weak reference that answers
 * lookups, plus a strong one when it owns. A file-wide count rises with construction and falls
 * with destruction.
 */
#include "ui/external/DomExternal.h"

#include "framework/errors/GeneralError.h"

namespace qv {
namespace {

size_t g_nLiveExternals = 0;

}  // namespace

CDomExternal::CDomExternal(CFunc* object, bool own, uint32_t handle)
    : m_wpObject(object), m_bBound(object != nullptr), m_nHandle(handle) {
  // Without this strong reference the object can be destroyed while the page still holds its
  // proxy; IsStale() then turns true.
  if (own) m_spObject = CSPtr(object);
  ++g_nLiveExternals;
}

CDomExternal::~CDomExternal() {
  // The strong reference goes first, then the weak one.
  m_spObject.Release();
  m_wpObject = CWPtr();
  --g_nLiveExternals;
}

HRESULT CDomExternal::LocalCreate(const CSPtr& object, bool own, uint32_t handle,
                                  std::unique_ptr<CDomExternal>& out) {
  if (!object) {
    QV_GENERAL_ERROR("CDomExternal::LocalCreate");
    return E_FAIL;
  }
  out = std::make_unique<CDomExternal>(object.Get(), own, handle);
  return S_OK;
}

CFunc* CDomExternal::Object() const { return m_wpObject.Get(); }

size_t CDomExternal::LiveCount() { return g_nLiveExternals; }

}  // namespace qv
