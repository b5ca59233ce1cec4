#include "storage/SyncEventSinks.h"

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
  try {
    m_Sinks.emplace_back(sink);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *cookie = static_cast<uint32_t>(m_Sinks.size());
  return S_OK;
}

HRESULT CSyncEventsConnectionPoint::Unadvise(uint32_t cookie) {
  if (cookie == 0 || cookie > m_Sinks.size() || !m_Sinks[cookie - 1]) return CONNECT_E_NOCONNECTION;
  const ComPtr<IComUnknown> released = std::move(m_Sinks[cookie - 1]);
  return S_OK;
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
  for (size_t i = 0; i < point.m_Sinks.size(); ++i) {
    const auto events = QueryAs<ISyncPhysicalSystemEvents>(point.m_Sinks[i].Get());
    if (events && events->OnProgress(total, done) == 1) return 1;
  }
  return 0;
}

}  // namespace qv
