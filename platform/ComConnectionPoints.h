// Connection points of the COM-like layer: an object offers outgoing
// interfaces, and clients connect sinks that implement them.
#pragma once

#include <cstdint>

#include "platform/Com.h"

namespace qv {

// {B196B284-BAB4-101A-B69C-00AA00341D07}
inline constexpr InterfaceId IID_IConnectionPointContainer =
    MakeInterfaceId(0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07});
// {B196B286-BAB4-101A-B69C-00AA00341D07}
inline constexpr InterfaceId IID_IConnectionPoint =
    MakeInterfaceId(0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07});

inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);

class IConnectionPointContainer;

class IConnectionPoint : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_IConnectionPoint;
  using Base = IComUnknown;
  virtual HRESULT GetConnectionInterface(InterfaceId* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // Connects the sink; the cookie names the connection for Unadvise.
  virtual HRESULT Advise(IComUnknown* sink, uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_IConnectionPointContainer;
  using Base = IComUnknown;
  // CONNECT_E_NOCONNECTION for an outgoing interface the object does not offer.
  virtual HRESULT FindConnectionPoint(const InterfaceId& iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

}  // namespace qv
