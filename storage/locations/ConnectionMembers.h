// The member groups several device legs share: the security layer
// (encryption and compression over the storage) and the login pair. A leg
// class takes a group by deriving through it and registers its members
// (LocationRegistrations.cpp), in the order its row of members gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/Func.h"
#include "storage/locations/LegIdentity.h"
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

// A device leg of a storage reached over the network: "/" between its names,
// and an identity of its kind alone, since one account of a service is one
// storage whatever the text says.
template <typename Base>
class RemoteDeviceLeg : public WithSecurityLayer<Base> {
 public:
  bool IsDeviceLeg() const override { return true; }
  const char* GetSeparator() const override { return "/"; }
  CID GetLegID() override { return qv::LegKindIdentity(this->GetLegKind()); }
};

// The text of a string member; empty without a string object.
std::string MemberText(const CSPtr& member);
void SetMemberText(CSPtr& member, std::string_view text);

// "esl_mode", "esl_password" and "esl_method": the security layer's short
// names for the local legs that offer it.
const LegAttributeNames& SecurityLayerAttributeNames();

// The connection characteristics of a leg (its members flagged as listed and
// created empty) with their values, in the order of its member tables.
std::vector<std::pair<CID, DaValue>> ConnectionCharacteristics(CStdFunc* leg);
