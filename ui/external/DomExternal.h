// CDomExternal: one object of the program as a page's script holds it, the
// page's window.external or a proxy a member handed it. It is bound to its
// object weakly and, when it owns it, strongly too, so an owning external
// object keeps its object alive for as long as the page holds the proxy.
// Each lives as a handle in its own page's table and ends with the page;
// the window's own, the table's first, ends with the window.
// The count of live external objects stands for the library's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/core/FuncPtr.h"
#include "platform/ErrorCodes.h"

namespace qv {

class CDomExternal {
 public:
  // Bound to the object, owning it when `own` is set; `handle` is the
  // number the page knows it by.
  CDomExternal(CFunc* object, bool own, uint32_t handle);
  ~CDomExternal();
  CDomExternal(const CDomExternal&) = delete;
  CDomExternal& operator=(const CDomExternal&) = delete;

  // A new external object for the object; E_FAIL, with a General Error
  // naming the creation, for no object.
  static HRESULT LocalCreate(const CSPtr& object, bool own, uint32_t handle,
                             std::unique_ptr<CDomExternal>& out);

  bool IsBound() const { return m_bBound; }
  // The bound object; null when unbound or once the object is gone.
  CFunc* Object() const;
  // Bound to an object that has been destroyed since.
  bool IsStale() const { return m_bBound && !Object(); }
  bool IsOwning() const { return static_cast<bool>(m_spObject); }
  // The opaque number of the bound object: its handle in the page's table.
  uint64_t Addr64() const { return m_nHandle; }

  static size_t LiveCount();

 private:
  CWPtr m_wpObject;
  CSPtr m_spObject;
  bool m_bBound = false;
  uint32_t m_nHandle = 0;
};

}  // namespace qv
