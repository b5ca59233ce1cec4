// Number and file-time values: one unsigned 64-bit value each. A file time
// answers the number interface too, and both take their value from, and
// compare with, any number.
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeValue.h"
#include "platform/ComPtr.h"
#include "platform/FileTime.h"

namespace qv {
namespace {

// Self is the final class: Compare calls its static CompareValues, so each kind orders values in
// its own way without another virtual method.
template <class Self, class Interface>
class CUInt64Value : public CAttributeValue<Self, Interface> {
 public:
  CUInt64Value(const CID& id, uint64_t value)
      : CAttributeValue<Self, Interface>(id), m_nValue(value) {}

  HRESULT Get(uint64_t* value) override {
    if (!value) return E_POINTER;
    *value = m_nValue;
    return S_OK;
  }
  HRESULT Set(uint64_t value) override {
    m_nValue = value;
    return S_OK;
  }
  // A source without the number interface gives E_NOINTERFACE and leaves the value as it was.
  HRESULT AssignFrom(ISyncAttribute* other) override {
    const ComPtr<ISyncNumberAttribute> number = QueryAs<ISyncNumberAttribute>(other);
    return number ? number->Get(&m_nValue) : E_NOINTERFACE;
  }
  // The result is written only after the other value was read, so on failure the caller's variable
  // keeps its old content.
  HRESULT Compare(ISyncAttribute* other, int32_t* result) override {
    if (!result) return E_POINTER;
    const ComPtr<ISyncNumberAttribute> number = QueryAs<ISyncNumberAttribute>(other);
    uint64_t value = 0;
    if (!number) return E_NOINTERFACE;
    if (const HRESULT read = number->Get(&value); Failed(read)) return read;
    *result = Self::CompareValues(m_nValue, value);
    return S_OK;
  }

 protected:
  uint64_t m_nValue;
};

class CNumberAttribute final : public CUInt64Value<CNumberAttribute, ISyncNumberAttribute> {
 public:
  explicit CNumberAttribute(const CID& id) : CUInt64Value(id, 0) {}
  static int32_t CompareValues(uint64_t left, uint64_t right) {
    return CompareUnsigned(left, right);
  }
};

// A file time counts steps of 100 ns, so 10,000 of them make a millisecond. An hour is
// 36,000,000,000 steps, more than 32 bits hold, hence the 64-bit constants.
constexpr uint64_t kUnitsPerMillisecond = 10'000;
constexpr uint64_t kUnitsPerSecond = 1'000 * kUnitsPerMillisecond;
constexpr uint64_t kUnitsPerMinute = 60 * kUnitsPerSecond;
constexpr uint64_t kUnitsPerHour = 60 * kUnitsPerMinute;

class CFileTimeAttribute final : public CUInt64Value<CFileTimeAttribute, ISyncFileTimeAttribute> {
 public:
  // A new file time starts at the current time, not at 0 as a plain number does; a caller that
  // wants a duration has to set it first.
  explicit CFileTimeAttribute(const CID& id) : CUInt64Value(id, CurrentFileTime()) {}
  // The system's comparison of file times, without tolerance.
  static int32_t CompareValues(uint64_t left, uint64_t right) {
    return CompareFileTime(left, right);
  }

  HRESULT GetCurrentFileTime(uint64_t* now) override {
    if (!now) return E_POINTER;
    *now = CurrentFileTime();
    return S_OK;
  }
  // The getters give the whole value in their unit, rounded down, not one field of a clock: a
  // value of 90 minutes reads as 1 hour, as 90 minutes or as 5,400 seconds.
  HRESULT GetHours(uint64_t* hours) override { return Divided(hours, kUnitsPerHour); }
  HRESULT GetMinutes(uint64_t* minutes) override { return Divided(minutes, kUnitsPerMinute); }
  HRESULT GetSeconds(uint64_t* seconds) override { return Divided(seconds, kUnitsPerSecond); }
  HRESULT GetMilliseconds(uint64_t* milliseconds) override {
    return Divided(milliseconds, kUnitsPerMillisecond);
  }
  // The setters replace the whole value, not one part of it: SetHours(1) followed by
  // SetMinutes(30) leaves 30 minutes. Add is the way to build a sum.
  HRESULT SetHours(int32_t hours) override { return Times(hours, kUnitsPerHour); }
  HRESULT SetMinutes(int32_t minutes) override { return Times(minutes, kUnitsPerMinute); }
  HRESULT SetSeconds(int32_t seconds) override { return Times(seconds, kUnitsPerSecond); }
  HRESULT SetMilliseconds(int32_t milliseconds) override {
    return Times(milliseconds, kUnitsPerMillisecond);
  }
  HRESULT CompareTime(ISyncFileTimeAttribute* other, int32_t* result) override {
    uint64_t value = 0;
    if (!result || !other) return E_POINTER;
    if (const HRESULT read = other->Get(&value); Failed(read)) return read;
    *result = CompareValues(m_nValue, value);
    return S_OK;
  }
  HRESULT Add(ISyncFileTimeAttribute* other) override { return Combine(other, +1); }
  HRESULT Subtract(ISyncFileTimeAttribute* other) override { return Combine(other, -1); }

 private:
  HRESULT Divided(uint64_t* out, uint64_t unit) const {
    if (!out) return E_POINTER;
    *out = m_nValue / unit;
    return S_OK;
  }
  HRESULT Times(int32_t count, uint64_t unit) {
    // The count is sign-extended before the product, so a negative one wraps modulo 2^64: -1
    // second is stored as 2^64 - 10,000,000. Adding that to a time still moves it back by one
    // second, but Divided reads it as a huge unsigned value.
    m_nValue = static_cast<uint64_t>(static_cast<int64_t>(count)) * unit;
    return S_OK;
  }
  // The other value is read into a local first, so a failed read changes nothing and adding an
  // object to itself doubles it. The arithmetic wraps modulo 2^64 without an error.
  HRESULT Combine(ISyncFileTimeAttribute* other, int sign) {
    uint64_t value = 0;
    if (!other) return E_POINTER;
    if (const HRESULT read = other->Get(&value); Failed(read)) return read;
    m_nValue = sign > 0 ? m_nValue + value : m_nValue - value;
    return S_OK;
  }
};

}  // namespace

HRESULT CreateNumberAttribute(ISyncNumberAttribute** value, const CID& id) {
  return CNumberAttribute::Create(value, id);
}

HRESULT CreateFileTimeAttribute(ISyncFileTimeAttribute** value, const CID& id) {
  return CFileTimeAttribute::Create(value, id);
}

}  // namespace qv
