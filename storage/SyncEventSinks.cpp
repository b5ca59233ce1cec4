/*
 * Keeps the connected progress sinks and calls them in turn until one asks to stop. Advise appends
 * an entry under a fresh cookie, Unadvise empties it, and FireSyncEventToSinks walks the list. All
 * three hold the same recursive lock, so a sink may call back in from its own callback, and
 * m_nFiring puts off the erasing of emptied entries until the outermost firing ends.
 */
#include "storage/SyncEventSinks.h"

#include <algorithm>
#include <new>

#include "platform/ComObject.h"

namespace qv {

HRESULT CSyncEventsConnectionPoint::QueryInterface(const InterfaceId& iid, void** out) {
  if (!out) return E_POINTER;
  *out = AnswersIid<IConnectionPoint>(iid) ? static_cast<IConnectionPoint*>(this) : nullptr;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT CSyncEventsConnectionPoint::GetConnectionInterface(InterfaceId* iid) {
  if (!iid) return E_POINTER;
  *iid = IID_ISyncPhysicalSystemEvents;
  return S_OK;
}

HRESULT CSyncEventsConnectionPoint::GetConnectionPointContainer(
    IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &m_Container;
  m_Container.AddRef();
  return S_OK;
}

HRESULT CSyncEventsConnectionPoint::Advise(IComUnknown* sink, uint32_t* cookie) {
  if (!sink || !cookie) return E_POINTER;
  const std::lock_guard lock(m_Lock);
  // 0 is no cookie; after a wrap a cookie still connected is not given again.
  uint32_t next = m_nLastCookie;
  do {
    // After cookie 4294967295 the increment gives 0, so 1 is tried next; if 1 is still connected,
    // the loop goes on to 2.
    if (++next == 0) next = 1;
  } while (std::any_of(m_Sinks.begin(), m_Sinks.end(),
                       [next](const Connection& entry) { return entry.cookie == next; }));
  try {
    m_Sinks.push_back({next, ComPtr<IComUnknown>(sink)});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Set only after the push succeeded, so a failed Advise uses up no cookie.
  m_nLastCookie = next;
  *cookie = next;
  return S_OK;
}

HRESULT CSyncEventsConnectionPoint::Unadvise(uint32_t cookie) {
  const std::lock_guard lock(m_Lock);
  const auto entry = std::find_if(m_Sinks.begin(), m_Sinks.end(), [cookie](const Connection& c) {
    return cookie != 0 && c.cookie == cookie && c.sink;
  });
  if (entry == m_Sinks.end()) return CONNECT_E_NOCONNECTION;
  // Holds the reference until return, so the sink's Release runs only after DropEmptied has
  // finished with the vector.
  const ComPtr<IComUnknown> released = std::move(entry->sink);
  // While sinks are being called their list keeps its places.
  if (m_nFiring == 0) DropEmptied();
  return S_OK;
}

void CSyncEventsConnectionPoint::DropEmptied() {
  std::erase_if(m_Sinks, [](const Connection& entry) { return !entry.sink; });
}

HRESULT CSyncEventsConnectionPoint::Find(const InterfaceId& iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != IID_ISyncPhysicalSystemEvents) return CONNECT_E_NOCONNECTION;
  *point = this;
  AddRef();
  return S_OK;
}

int32_t FireSyncEventToSinks(CSyncEventsConnectionPoint& point, const uint64_t* total,
                             const uint64_t* done) {
  // By index: a sink may connect or disconnect others while it is called.
  const std::lock_guard lock(point.m_Lock);
  ++point.m_nFiring;
  int32_t answer = 0;
  // The size is read again on each turn, so a sink that connects during the round is still called
  // in it.
  for (size_t i = 0; i < point.m_Sinks.size() && answer == 0; ++i) {
    const auto events = QueryAs<ISyncPhysicalSystemEvents>(point.m_Sinks[i].sink.Get());
    if (events && events->OnProgress(total, done) == 1) answer = 1;
  }
  // In a nested firing the count falls from 2 to 1 and nothing is erased, because the outer loop's
  // index still counts the emptied entries.
  if (--point.m_nFiring == 0) point.DropEmptied();
  return answer;
}

}  // namespace qv
