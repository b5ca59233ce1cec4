// The attribute values of the storage layer, as the framework's text renderer
// reads them. A negative result means failure.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/CID.h"
#include "platform/Com.h"

namespace qv {

// {D35E419B-B893-4C34-9293-B7F9A513D95D}
inline constexpr InterfaceId IID_ISyncAttribute =
    MakeInterfaceId(0xD35E419B, 0xB893, 0x4C34, {0x92, 0x93, 0xB7, 0xF9, 0xA5, 0x13, 0xD9, 0x5D});
// {8A7C7055-40EE-48C7-8744-039DCE88D23F}
inline constexpr InterfaceId IID_ISyncFileTimeAttribute =
    MakeInterfaceId(0x8A7C7055, 0x40EE, 0x48C7, {0x87, 0x44, 0x03, 0x9D, 0xCE, 0x88, 0xD2, 0x3F});
// {8BAC17FA-E04A-4266-B8B2-1A87495B6631}
inline constexpr InterfaceId IID_ISyncNumberAttribute =
    MakeInterfaceId(0x8BAC17FA, 0xE04A, 0x4266, {0xB8, 0xB2, 0x1A, 0x87, 0x49, 0x5B, 0x66, 0x31});
// {E7DDD832-16AB-47E9-9224-5489F6A41FA3}
inline constexpr InterfaceId IID_ISyncStringAttribute =
    MakeInterfaceId(0xE7DDD832, 0x16AB, 0x47E9, {0x92, 0x24, 0x54, 0x89, 0xF6, 0xA4, 0x1F, 0xA3});

class ISyncAttribute : public IComUnknown {
 public:
  virtual HRESULT GetAttributeId(CID& id) = 0;

 protected:
  ~ISyncAttribute() = default;
};

// The value as a FILETIME (UTC, 100-nanosecond units since 1601).
class ISyncFileTimeAttribute : public ISyncAttribute {
 public:
  virtual HRESULT GetFileTime(uint64_t& value) = 0;

 protected:
  ~ISyncFileTimeAttribute() = default;
};

class ISyncNumberAttribute : public ISyncAttribute {
 public:
  virtual HRESULT GetNumber(uint64_t& value) = 0;

 protected:
  ~ISyncNumberAttribute() = default;
};

class ISyncStringAttribute : public ISyncAttribute {
 public:
  virtual HRESULT GetText(std::string& text) = 0;

 protected:
  ~ISyncStringAttribute() = default;
};

}  // namespace qv
