// DaValue: the 16-byte tagged value of the framework. A type word, then a
// payload: 2 strong reference, 3 weak reference, 4 integer, 5 COM interface;
// a type word above 5 means the 16 bytes are a CID.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>

#include "framework/core/CID.h"
#include "framework/core/Func.h"
#include "platform/Com.h"

class DaValue {
 public:
  static constexpr uint64_t kStrong = 2;
  static constexpr uint64_t kWeak = 3;
  static constexpr uint64_t kInteger = 4;
  static constexpr uint64_t kCom = 5;

  DaValue() = default;  // the null value: a strong reference without object
  DaValue(const CSPtr& object) : DaValue(kStrong, object.Get()) {}  // NOLINT
  DaValue(const CWPtr& object) : DaValue(kWeak, object.Get()) {}    // NOLINT
  template <std::integral T>
  DaValue(T number)
      : m_nType(kInteger),
        m_nPayload(static_cast<uint64_t>(static_cast<int64_t>(number))) {}  // NOLINT
  // A key whose first word reads as a reference, integer or interface type
  // cannot be held (texts from files could forge pointers): it becomes the null key.
  DaValue(const CID& key)
      : m_nType(HoldableKey(key).Word(0)), m_nPayload(HoldableKey(key).Word(1)) {}  // NOLINT
  explicit DaValue(qv::IComUnknown* com)
      : m_nType(kCom), m_nPayload(reinterpret_cast<uint64_t>(com)) {
    if (com) com->AddRef();
  }
  static DaValue FromName(std::string_view name) { return DaValue(CID(name)); }
  static DaValue Strong(CFunc* object) { return DaValue(kStrong, object); }
  static DaValue Weak(CFunc* object) { return DaValue(kWeak, object); }
  // An independent copy: an object under a strong reference is copied through
  // its "M_Copy"; every other value, weak references included, is copied as is.
  static DaValue Duplicate(const DaValue& source);

  DaValue(const DaValue& other) { CopyFrom(other); }
  DaValue(DaValue&& other) noexcept : m_nType(other.m_nType), m_nPayload(other.m_nPayload) {
    other.m_nType = kStrong;
    other.m_nPayload = 0;
  }
  DaValue& operator=(const DaValue& other);
  DaValue& operator=(DaValue&& other) noexcept;
  ~DaValue() { ReleasePayload(); }

  void SetNull();
  // A strong reference becomes weak; the weak reference is taken first.
  void MakeWeak();

  bool operator==(const DaValue& other) const;
  bool IsKeyEqual(const DaValue& other) const {
    return IsKey() && m_nType == other.m_nType && m_nPayload == other.m_nPayload;
  }

  uint64_t Type() const { return m_nType; }
  bool IsKey() const { return m_nType > kCom; }
  bool IsInteger() const { return m_nType == kInteger; }
  // A weak reference whose object is destroyed holds no object: it is null.
  bool IsNotNull() const { return !IsReference() || GetPtr() != nullptr; }
  bool IsTrue() const { return m_nType == kInteger && m_nPayload == 1; }
  bool IsObject() const { return GetPtr() != nullptr; }
  bool IsStrong() const { return m_nType == kStrong && m_nPayload != 0; }
  bool IsWeak() const { return m_nType == kWeak && GetPtr() != nullptr; }
  bool IsCom() const { return m_nType == kCom && m_nPayload != 0; }

  int64_t GetInt() const { return m_nType == kInteger ? static_cast<int64_t>(m_nPayload) : 0; }
  // The key a value holds; the null key when it holds none.
  CID GetKey() const { return IsKey() ? CID::FromWords(m_nType, m_nPayload) : NullCID; }
  CSPtr GetSPtr() const { return CSPtr(GetPtr()); }
  // The object without taking a reference; valid while this value lives.
  CFunc* GetPtr() const {
    if (m_nType == kStrong) return reinterpret_cast<CFunc*>(m_nPayload);
    return m_nType == kWeak ? WeaklyHeld(reinterpret_cast<CFunc*>(m_nPayload)) : nullptr;
  }
  qv::IComUnknown* GetCom() const {
    return m_nType == kCom ? reinterpret_cast<qv::IComUnknown*>(m_nPayload) : nullptr;
  }

 private:
  static constexpr CID HoldableKey(const CID& key) {
    return key.Word(0) >= kStrong && key.Word(0) <= kCom ? NullCID : key;
  }
  DaValue(uint64_t type, CFunc* object)
      : m_nType(type), m_nPayload(reinterpret_cast<uint64_t>(object)) {
    if (!object) return;
    if (type == kStrong)
      object->AddStrongRef();
    else
      object->AddWeakRef();
  }
  bool IsReference() const { return m_nType == kStrong || m_nType == kWeak; }
  void CopyFrom(const DaValue& other);
  void ReleasePayload();

  uint64_t m_nType = kStrong;
  uint64_t m_nPayload = 0;
};

static_assert(sizeof(DaValue) == 16);

inline void DaValue::CopyFrom(const DaValue& other) {
  m_nType = other.m_nType;
  m_nPayload = other.m_nPayload;
  if (m_nPayload == 0) return;
  if (m_nType == kStrong)
    reinterpret_cast<CFunc*>(m_nPayload)->AddStrongRef();
  else if (m_nType == kWeak)
    HeldStorage(reinterpret_cast<CFunc*>(m_nPayload))->AddWeakRef();
  else if (m_nType == kCom)
    reinterpret_cast<qv::IComUnknown*>(m_nPayload)->AddRef();
}

inline void DaValue::ReleasePayload() {
  const uint64_t payload = m_nPayload;
  const uint64_t type = m_nType;
  m_nType = kStrong;
  m_nPayload = 0;
  if (payload == 0) return;
  if (type == kStrong)
    reinterpret_cast<CFunc*>(payload)->ReleaseStrongRef();
  else if (type == kWeak)
    HeldStorage(reinterpret_cast<CFunc*>(payload))->ReleaseWeakRef();
  else if (type == kCom)
    reinterpret_cast<qv::IComUnknown*>(payload)->Release();
}

inline DaValue& DaValue::operator=(DaValue&& other) noexcept {
  if (this != &other) {
    ReleasePayload();
    m_nType = other.m_nType;
    m_nPayload = other.m_nPayload;
    other.m_nType = kStrong;
    other.m_nPayload = 0;
  }
  return *this;
}

inline void DaValue::SetNull() { ReleasePayload(); }
