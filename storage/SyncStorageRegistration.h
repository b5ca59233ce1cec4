// The account interface of a backend whose service signs users up: the
// location wizards create an account through it and ask whether one exists.
#pragma once

#include <cstdint>

#include "attributes/SyncCollections.h"
#include "platform/Com.h"

namespace qv {

// {AA0B62F6-0CBB-4AC8-A41F-2CDE28B901F8}
inline constexpr InterfaceId IID_ISyncStorageRegistration =
    MakeInterfaceId(0xAA0B62F6, 0x0CBB, 0x4AC8, {0xA4, 0x1F, 0x2C, 0xDE, 0x28, 0xB9, 0x01, 0xF8});

class ISyncStorageRegistration : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncStorageRegistration;
  using Base = IComUnknown;
  // Signs the account of the map up; on success `account` holds what was
  // signed up, on a refusal `error` holds the service's text.
  virtual HRESULT RegistryStorage(ISyncAttributeMap* settings, ISyncAttributeMap** account,
                                  ISyncAttribute** error) = 0;
  // Changes nothing at the service.
  virtual HRESULT UnRegistryStorage(ISyncAttributeMap* settings) = 0;
  // S_OK when the map's account exists; else `error` holds the service's text.
  virtual HRESULT IsRegistryStorage(ISyncAttributeMap* settings, ISyncAttribute** error) = 0;

 protected:
  ~ISyncStorageRegistration() = default;
};

}  // namespace qv
