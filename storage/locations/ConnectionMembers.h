// The member groups several device legs share: the security layer
// (encryption and compression over the storage) and the login pair. A leg
// class takes a group by deriving through it and registers its members
// (LocationRegistrations.cpp), in the order its row of members gives.
#pragma once

#include <cstdint>

#include "framework/core/Func.h"
#include "storage/locations/PathBase.h"

template <typename Base>
class WithSecurityLayer : public Base {
 public:
  bool SupportsSecurityLayer() const override { return true; }
  bool IsSecurityLayerOn() const override { return SecurityLayerState != 0; }

  uint32_t SecurityLayerState = 0;
  CSPtr SecurityLayerPassword;
  uint32_t SecurityLayerEncryptMethod = 0;
  uint32_t SecurityLayerCompressLevel = 0;
  uint32_t SecurityLayerCompressMethod = 0;
};

template <typename Base>
class WithLogin : public Base {
 public:
  CSPtr LoginName;
  CSPtr Password;
};

// "esl_mode", "esl_password" and "esl_method": the security layer's short
// names for the local legs that offer it.
const LegAttributeNames& SecurityLayerAttributeNames();
