// The attribute values of the storage layer: small reference-counted values,
// each with a 16-byte attribute ID (a name key; the null key means none).
#pragma once

#include <cstdint>

#include "framework/core/CID.h"
#include "platform/Com.h"

namespace qv {

// {D35E419B-B893-4C34-9293-B7F9A513D95D}
inline constexpr InterfaceId IID_ISyncAttribute =
    MakeInterfaceId(0xD35E419B, 0xB893, 0x4C34, {0x92, 0x93, 0xB7, 0xF9, 0xA5, 0x13, 0xD9, 0x5D});
// {8BAC17FA-E04A-4266-B8B2-1A87495B6631}
inline constexpr InterfaceId IID_ISyncNumberAttribute =
    MakeInterfaceId(0x8BAC17FA, 0xE04A, 0x4266, {0xB8, 0xB2, 0x1A, 0x87, 0x49, 0x5B, 0x66, 0x31});
// {0EA94CB8-FA8D-4E9A-A458-00FD7105E757}
inline constexpr InterfaceId IID_ISyncIDAttribute =
    MakeInterfaceId(0x0EA94CB8, 0xFA8D, 0x4E9A, {0xA4, 0x58, 0x00, 0xFD, 0x71, 0x05, 0xE7, 0x57});
// {959B855B-6849-4CD4-92C4-A67632583190}
inline constexpr InterfaceId IID_ISyncInterfaceAttribute =
    MakeInterfaceId(0x959B855B, 0x6849, 0x4CD4, {0x92, 0xC4, 0xA6, 0x76, 0x32, 0x58, 0x31, 0x90});
// {8A7C7055-40EE-48C7-8744-039DCE88D23F}
inline constexpr InterfaceId IID_ISyncFileTimeAttribute =
    MakeInterfaceId(0x8A7C7055, 0x40EE, 0x48C7, {0x87, 0x44, 0x03, 0x9D, 0xCE, 0x88, 0xD2, 0x3F});
// {7C10A1B7-AFF3-48BD-BCCF-CAE16CFDE304}
inline constexpr InterfaceId IID_ISyncBlobAttribute =
    MakeInterfaceId(0x7C10A1B7, 0xAFF3, 0x48BD, {0xBC, 0xCF, 0xCA, 0xE1, 0x6C, 0xFD, 0xE3, 0x04});
// {E7DDD832-16AB-47E9-9224-5489F6A41FA3}
inline constexpr InterfaceId IID_ISyncStringAttribute =
    MakeInterfaceId(0xE7DDD832, 0x16AB, 0x47E9, {0x92, 0x24, 0x54, 0x89, 0xF6, 0xA4, 0x1F, 0xA3});

class ISyncAttribute : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncAttribute;
  using Base = IComUnknown;
  virtual HRESULT GetAttrubuteID(CID* id) = 0;
  // Takes the other's value, not its ID; E_NOINTERFACE when the other is of no
  // kind this one takes a value from.
  virtual HRESULT AssignFrom(ISyncAttribute* other) = 0;
  // -1, 0 or 1 (a blob: the sign of its byte comparison, 1 for other lengths).
  virtual HRESULT Compare(ISyncAttribute* other, int32_t* result) = 0;
  // A new value of the same kind, ID and value, with one reference.
  virtual HRESULT Clone(ISyncAttribute** clone) = 0;

 protected:
  ~ISyncAttribute() = default;
};

class ISyncNumberAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncNumberAttribute;
  using Base = ISyncAttribute;
  virtual HRESULT Get(uint64_t* value) = 0;
  virtual HRESULT Set(uint64_t value) = 0;

 protected:
  ~ISyncNumberAttribute() = default;
};

class ISyncIDAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncIDAttribute;
  using Base = ISyncAttribute;
  virtual HRESULT Get(CID* id) = 0;
  virtual HRESULT Set(const CID& id) = 0;

 protected:
  ~ISyncIDAttribute() = default;
};

// Holds one COM object, given once by the code that made the value.
class ISyncInterfaceAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncInterfaceAttribute;
  using Base = ISyncAttribute;
  // The held object's QueryInterface; E_NOINTERFACE when nothing is held.
  virtual HRESULT QueryObject(const InterfaceId& iid, void** object) = 0;
  // Takes a reference to the object; a holder that holds one already keeps it.
  virtual HRESULT HoldObject(IComUnknown* object) = 0;

 protected:
  ~ISyncInterfaceAttribute() = default;
};

// A FILETIME (UTC, 100-nanosecond units since 1601); as a time span (a time
// bias) its value is a signed count of those units. It answers the number
// interface with the same value.
class ISyncFileTimeAttribute : public ISyncNumberAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncFileTimeAttribute;
  using Base = ISyncNumberAttribute;
  // The wall clock; the value stays as it is.
  virtual HRESULT GetCurrentFileTime(uint64_t* now) = 0;
  // The value divided, unsigned, by the unit.
  virtual HRESULT GetHours(uint64_t* hours) = 0;
  virtual HRESULT GetMinutes(uint64_t* minutes) = 0;
  virtual HRESULT GetSeconds(uint64_t* seconds) = 0;
  virtual HRESULT GetMilliseconds(uint64_t* milliseconds) = 0;
  // The count, sign-extended, times the unit.
  virtual HRESULT SetHours(int32_t hours) = 0;
  virtual HRESULT SetMinutes(int32_t minutes) = 0;
  virtual HRESULT SetSeconds(int32_t seconds) = 0;
  virtual HRESULT SetMilliseconds(int32_t milliseconds) = 0;
  virtual HRESULT CompareTime(ISyncFileTimeAttribute* other, int32_t* result) = 0;
  // Modulo 2^64.
  virtual HRESULT Add(ISyncFileTimeAttribute* other) = 0;
  virtual HRESULT Subtract(ISyncFileTimeAttribute* other) = 0;

 protected:
  ~ISyncFileTimeAttribute() = default;
};

class ISyncBlobAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncBlobAttribute;
  using Base = ISyncAttribute;
  virtual HRESULT Clear() = 0;
  virtual HRESULT GetLength(uint64_t* length) = 0;
  // The held bytes, valid until the value changes; null when empty.
  virtual HRESULT Get(const uint8_t** bytes, uint64_t* length) = 0;
  // A copy of the bytes; none (null or length 0) leaves the blob empty;
  // more than 0x7FFFFFFF bytes fail with E_NOT_ENOUGH_MEMORY.
  virtual HRESULT Set(const uint8_t* bytes, uint64_t length) = 0;

 protected:
  ~ISyncBlobAttribute() = default;
};

// UTF-8 text. Its byte length and its blob view are those of the text's UTF-16
// (little-endian) units, and it compares by those units.
class ISyncStringAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncStringAttribute;
  using Base = ISyncAttribute;
  virtual HRESULT Clear() = 0;
  // Twice the text's UTF-16 length.
  virtual HRESULT GetByteLength(uint64_t* byteLength) = 0;
  virtual HRESULT GetBuffer(const char** text, uint64_t* byteLength) = 0;
  // Copies the text up to its terminating zero; E_FAIL for a null text or a
  // byte length of 0, whatever else the length says.
  virtual HRESULT SetBuffer(const char* text, uint64_t byteLength) = 0;
  // The text as 32 hexadecimal digits; E_FAIL for another text or the null key.
  virtual HRESULT GetAsID(CID* id) = 0;
  virtual HRESULT SetFromID(const CID& id) = 0;
  // The held text, valid until the value changes or goes.
  virtual HRESULT GetText(const char** text) = 0;
  // Null sets the empty text.
  virtual HRESULT SetText(const char* text) = 0;

 protected:
  ~ISyncStringAttribute() = default;
};

}  // namespace qv
