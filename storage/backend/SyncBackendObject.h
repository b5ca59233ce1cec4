// The parts every backend object is made of: its identity, which answers
// ISupportErrorInfo; the connection-point container with its one point for the
// progress events; the attribute map of its session settings, empty at first;
// the storage policy; and the storage interface, which each backend class
// implements. The object holds the module lock while it lives.
#pragma once

#include <cstdint>

#include "attributes/AttributeMapImpl.h"
#include "platform/ComErrorInfo.h"
#include "storage/SyncEventSinks.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// `Physical` is ISyncPhysicalSystem or an interface that extends it; `Extra`
// are further interfaces of the object.
template <class Physical, class... Extra>
class CSyncBackendObject
    : public CAttributeMapPart<
          ComObject<ISupportErrorInfo, IConnectionPointContainer, ISyncAttributeMap,
                    ISyncStoragePolicy, Physical, Extra...>> {
 public:
  // Only the storage interface leaves error info.
  HRESULT InterfaceSupportsErrorInfo(const InterfaceId& iid) override {
    return iid == IID_ISyncPhysicalSystem ? S_OK : S_FALSE;
  }
  HRESULT FindConnectionPoint(const InterfaceId& iid, IConnectionPoint** point) override {
    return m_Events.Find(iid, point);
  }
  // Every change reaches the storage when its operation ends; folders are
  // items of their own; versions are kept by moving.
  int32_t AcceptanceChangesPolicy() override { return 1; }
  int32_t ExistenceCollectionPolicy() override { return 1; }
  int32_t MovementItemPolicy() override { return 1; }

 protected:
  CSyncBackendObject() = default;

  // The progress event to the connected sinks: 1 when one asks to stop.
  int32_t FireProgress(uint64_t total, uint64_t done) {
    return FireSyncEventToSinks(m_Events, &total, &done);
  }

  CSyncEventsConnectionPoint m_Events{static_cast<IConnectionPointContainer&>(*this)};
};

}  // namespace qv
