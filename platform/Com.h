// A minimal COM-like interface layer: reference-counted interfaces identified
// by 16-byte interface ids, with HRESULT results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

using HRESULT = int32_t;
using InterfaceId = std::array<uint8_t, 16>;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY).
inline constexpr HRESULT E_NOT_ENOUGH_MEMORY = static_cast<HRESULT>(0x80070008);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and (ERROR_PATH_NOT_FOUND).
inline constexpr HRESULT E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);
inline constexpr HRESULT E_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003);
// HRESULT_FROM_WIN32(ERROR_UNEXP_NET_ERR): a server could not be reached, or
// failed on the way.
inline constexpr HRESULT E_UNEXP_NET_ERR = static_cast<HRESULT>(0x8007003B);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// "{8A7C7055-40EE-48C7-8744-039DCE88D23F}" in the byte order of the GUID structure.
constexpr InterfaceId MakeInterfaceId(uint32_t data1, uint16_t data2, uint16_t data3,
                                      std::array<uint8_t, 8> data4) {
  return {uint8_t(data1),
          uint8_t(data1 >> 8),
          uint8_t(data1 >> 16),
          uint8_t(data1 >> 24),
          uint8_t(data2),
          uint8_t(data2 >> 8),
          uint8_t(data3),
          uint8_t(data3 >> 8),
          data4[0],
          data4[1],
          data4[2],
          data4[3],
          data4[4],
          data4[5],
          data4[6],
          data4[7]};
}

inline constexpr InterfaceId IID_IUnknown =
    MakeInterfaceId(0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});

// Where the system's interfaces pass a BSTR: UTF-8 text, with no text (null)
// kept apart from the empty text.
using Bstr = std::optional<std::string>;

// Every interface names its id as kIid and the interface it extends as Base.
class IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_IUnknown;

  virtual HRESULT QueryInterface(const InterfaceId& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IComUnknown() = default;
};

}  // namespace qv
