// The connection point through which a backend's progress sinks connect, and
// the firing of their progress event.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/ComConnectionPoints.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// A part of its backend object (the container): it counts references on it.
class CSyncEventsConnectionPoint final : public IConnectionPoint {
 public:
  explicit CSyncEventsConnectionPoint(IConnectionPointContainer& container)
      : m_Container(container) {}
  CSyncEventsConnectionPoint(const CSyncEventsConnectionPoint&) = delete;
  CSyncEventsConnectionPoint& operator=(const CSyncEventsConnectionPoint&) = delete;
  ~CSyncEventsConnectionPoint() = default;

  HRESULT QueryInterface(const InterfaceId& iid, void** out) override;
  uint32_t AddRef() override { return m_Container.AddRef(); }
  uint32_t Release() override { return m_Container.Release(); }
  HRESULT GetConnectionInterface(InterfaceId* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // Sinks are called in the order they connected.
  HRESULT Advise(IComUnknown* sink, uint32_t* cookie) override;
  HRESULT Unadvise(uint32_t cookie) override;

  // The container's FindConnectionPoint: this point for the progress events,
  // CONNECT_E_NOCONNECTION for any other outgoing interface.
  HRESULT Find(const InterfaceId& iid, IConnectionPoint** point);

 private:
  friend int32_t FireSyncEventToSinks(CSyncEventsConnectionPoint&, const uint64_t*,
                                      const uint64_t*);

  struct Connection {
    uint32_t cookie;
    ComPtr<IComUnknown> sink;  // emptied on Unadvise while the sinks are being called
  };
  // Every copy connects and disconnects a sink: the list holds only the
  // connected ones, so an event costs what is connected, not all there were.
  void DropEmptied();

  IConnectionPointContainer& m_Container;
  // A copy on the job's worker fires and connects while the user-interface
  // thread may connect to the same storage; recursive, because a sink called
  // under it may disconnect.
  std::recursive_mutex m_Lock;
  std::vector<Connection> m_Sinks;  // in connection order
  uint32_t m_nLastCookie = 0;
  int m_nFiring = 0;  // nested calls of the sinks under way
};

// Calls OnProgress of each connected sink that answers the progress events, in
// order: 1 as soon as one answers 1 (the transfer stops), else 0.
int32_t FireSyncEventToSinks(CSyncEventsConnectionPoint& point, const uint64_t* total,
                             const uint64_t* done);

}  // namespace qv
