// Our declarations of the 7-Zip library's plug-in interfaces as Debian's
// build lays them out: plain C++ vtables without a virtual destructor,
// 32-bit HRESULTs, texts as 4-byte wchar_t BSTRs. Besides the platform
// layer's 7-Zip files only the storage layer's ZIP code includes this header.
#pragma once

#include <cstdint>

namespace qv::sevenzip {

using HRESULT = int32_t;
using BSTR = wchar_t*;
using PROPID = uint32_t;
using VARTYPE = uint16_t;

// Failures have the top bit set and are negative. S_FALSE is 1, so a test for at least 0 takes it
// as success, while a comparison with S_OK does not.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT kNegativeSeek = static_cast<HRESULT>(0x80070083);

// Crosses the library boundary by pointer, so order and widths must stay: 4 + 2 + 2 + 8 gives 16
// bytes without padding.
struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  bool operator==(const GUID&) const = default;
};

// The library's identifiers: {23170F69-40C1-278A-0000-00GG00NN0000}.
constexpr GUID InterfaceId(uint8_t group, uint8_t number) {
  // InterfaceId(0x06, 0x60) fills data4 with 0, 0, 0, 0x06, 0, 0x60, 0, 0.
  return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, number, 0, 0}};
}

inline constexpr GUID kZipHandlerClassId = {
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x01, 0x00, 0x00}};

// One 64-bit count of 100 ns steps since 1601 in two halves: high 1 and low 0 is 4294967296 steps,
// about 429 seconds.
struct FILETIME {
  uint32_t low;
  uint32_t high;
};

// Value types and property and result numbers, for code outside the platform
// layer to take in with one using-directive.
inline namespace properties {

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_FILETIME = 64,
};

// True is -1, with all 16 bits set, so compare a value with VARIANT_FALSE and not with 1.
inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

}  // namespace properties

// vt says which union member holds the value, such as ulVal for VT_UI4 or bstrVal for VT_BSTR. The
// tag and the three reserved words take 8 bytes and so put the union at offset 8.
// ZipLibrary::Clear looks at vt to free a text.
struct PROPVARIANT {
  VARTYPE vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    int8_t cVal;
    uint8_t bVal;
    int16_t iVal;
    uint16_t uiVal;
    int32_t lVal;
    uint32_t ulVal;
    int64_t hVal;
    uint64_t uhVal;
    int16_t boolVal;
    FILETIME filetime;
    BSTR bstrVal;
  };
};
// SetProperties takes an array of these, so with another size the library would look for the
// second value in the wrong place.
static_assert(sizeof(PROPVARIANT) == 16);

inline namespace properties {

// Item properties.
enum : PROPID {
  kpidPath = 3,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidMTime = 12,
};

// IArchiveExtractCallback modes and operation results.
enum : int32_t { kExtractModeExtract = 0, kExtractModeTest = 1, kExtractModeSkip = 2 };
// Results without a name here still count as failures: ExtractOperationResult answers E_FAIL for
// them.
enum : int32_t {
  kOperationOk = 0,
  kOperationUnsupportedMethod = 1,
  kOperationDataError = 2,
  kOperationCrcError = 3,
  kOperationWrongPassword = 9
};

}  // namespace properties

// Each interface names its identifier; `Base` is the interface it extends.
struct IUnknown {
  static constexpr GUID kIid = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // The declaration order fixes the vtable slots: these three take slots 0 to 2 in the interfaces
  // below, and added methods follow from slot 3. A successful query hands out a counted reference,
  // which the caller has to release.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  // Not virtual, as a virtual one would take vtable slots and shift the methods after it;
  // protected, so that outside code cannot delete through an interface instead of calling Release.
  ~IUnknown() = default;
};

struct IProgress : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x00, 0x05);
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t* completed) = 0;

 protected:
  ~IProgress() = default;
};

struct ISequentialInStream : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x03, 0x01);
  // S_OK with 0 bytes processed means the end of the stream; fewer bytes than asked for are no
  // error.
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processed) = 0;

 protected:
  ~ISequentialInStream() = default;
};

struct ISequentialOutStream : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x03, 0x02);
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processed) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

// Seek origins: 0 start, 1 current position, 2 end.
struct IInStream : ISequentialInStream {
  using Base = ISequentialInStream;
  static constexpr GUID kIid = InterfaceId(0x03, 0x03);
  // The offset is signed: -22 from origin 2 is 22 bytes before the end, where the end record of a
  // ZIP archive without a comment starts.
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

struct IOutStream : ISequentialOutStream {
  using Base = ISequentialOutStream;
  static constexpr GUID kIid = InterfaceId(0x03, 0x04);
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;

 protected:
  ~IOutStream() = default;
};

struct IStreamGetSize : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x03, 0x06);
  virtual HRESULT GetSize(uint64_t* size) = 0;

 protected:
  ~IStreamGetSize() = default;
};

struct ICryptoGetTextPassword : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x05, 0x10);
  // The text has to come from the library's own allocator, because the library frees it.
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

struct ICryptoGetTextPassword2 : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x05, 0x11);
  // With 0 in passwordIsDefined the text may stay null, and the entry is written unencrypted.
  virtual HRESULT CryptoGetTextPassword2(int32_t* passwordIsDefined, BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword2() = default;
};

struct ISetProperties : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x06, 0x03);
  virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                uint32_t count) = 0;

 protected:
  ~ISetProperties() = default;
};

struct IArchiveExtractCallback : IProgress {
  using Base = IProgress;
  static constexpr GUID kIid = InterfaceId(0x06, 0x20);
  // A null stream with S_OK means that the entry's bytes are not wanted.
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** stream, int32_t mode) = 0;
  virtual HRESULT PrepareOperation(int32_t mode) = 0;
  virtual HRESULT SetOperationResult(int32_t result) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

struct IArchiveOpenCallback;

// Three inherited and ten own methods make 13 slots, in the order that kInArchiveLayout checks; a
// change here needs the same change there.
struct IInArchive : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x06, 0x60);
  virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition,
                       IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* count) = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID id, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t count, int32_t testMode,
                          IArchiveExtractCallback* callback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID id, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t* count) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t* count) = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) = 0;

 protected:
  ~IInArchive() = default;
};

struct IArchiveUpdateCallback : IProgress {
  using Base = IProgress;
  static constexpr GUID kIid = InterfaceId(0x06, 0x80);
  virtual HRESULT GetUpdateItemInfo(uint32_t index, int32_t* newData, int32_t* newProperties,
                                    uint32_t* indexInArchive) = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID id, PROPVARIANT* value) = 0;
  virtual HRESULT GetStream(uint32_t index, ISequentialInStream** stream) = 0;
  virtual HRESULT SetOperationResult(int32_t result) = 0;

 protected:
  ~IArchiveUpdateCallback() = default;
};

// The handler that reads archives also offers this interface through QueryInterface. Its 5 slots
// are compared with kOutArchiveLayout.
struct IOutArchive : IUnknown {
  using Base = IUnknown;
  static constexpr GUID kIid = InterfaceId(0x06, 0xA0);
  virtual HRESULT UpdateItems(ISequentialOutStream* stream, uint32_t count,
                              IArchiveUpdateCallback* callback) = 0;
  virtual HRESULT GetFileTimeType(uint32_t* type) = 0;

 protected:
  ~IOutArchive() = default;
};

}  // namespace qv::sevenzip
