// Error info of the COM-like layer: the interfaces of an error-info object,
// the calling thread's current error info and the plain error-info object.
#pragma once

#include <cstdint>

#include "platform/Com.h"
#include "platform/ComObject.h"

namespace qv {

// {1CF2B120-547D-101B-8E65-08002B2BC359}
inline constexpr InterfaceId IID_IErrorInfo =
    MakeInterfaceId(0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xC3, 0x59});
// {22F03340-547D-101B-8E65-08002B2BC359}
inline constexpr InterfaceId IID_ICreateErrorInfo =
    MakeInterfaceId(0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xC3, 0x59});
// {DF0B3D60-548F-101B-8E65-08002B2BC359}
inline constexpr InterfaceId IID_ISupportErrorInfo =
    MakeInterfaceId(0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xC3, 0x59});

class IErrorInfo : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_IErrorInfo;
  using Base = IComUnknown;
  virtual HRESULT GetGUID(InterfaceId* guid) = 0;
  virtual HRESULT GetSource(Bstr* source) = 0;
  virtual HRESULT GetDescription(Bstr* description) = 0;
  virtual HRESULT GetHelpFile(Bstr* helpFile) = 0;
  virtual HRESULT GetHelpContext(uint32_t* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

// The setters store copies; a null text stores no text.
class ICreateErrorInfo : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ICreateErrorInfo;
  using Base = IComUnknown;
  virtual HRESULT SetGUID(const InterfaceId& guid) = 0;
  virtual HRESULT SetSource(const char* source) = 0;
  virtual HRESULT SetDescription(const char* description) = 0;
  virtual HRESULT SetHelpFile(const char* helpFile) = 0;
  virtual HRESULT SetHelpContext(uint32_t helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

class ISupportErrorInfo : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISupportErrorInfo;
  using Base = IComUnknown;
  // S_OK when the interface's operations leave error info, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(const InterfaceId& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// The calling thread's error info takes a reference to `info` (null clears it)
// and drops the one it held.
HRESULT SetErrorInfo(IErrorInfo* info);
// Takes the thread's error info, leaving none: S_FALSE and null when there is none.
HRESULT GetErrorInfo(IErrorInfo** info);
// A plain error-info object, handed out with one reference.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);

// The fields every error-info object holds and their two interfaces; `Create`
// is ICreateErrorInfo or an interface that extends it.
template <class Create>
class ErrorInfoObject : public ComObject<IErrorInfo, Create> {
 public:
  HRESULT GetGUID(InterfaceId* guid) override { return Read(guid, m_Guid); }
  HRESULT GetSource(Bstr* source) override { return Read(source, m_Source); }
  HRESULT GetDescription(Bstr* description) override { return Read(description, m_Description); }
  HRESULT GetHelpFile(Bstr* helpFile) override { return Read(helpFile, m_HelpFile); }
  HRESULT GetHelpContext(uint32_t* helpContext) override {
    return Read(helpContext, m_nHelpContext);
  }

  HRESULT SetGUID(const InterfaceId& guid) override {
    m_Guid = guid;
    return S_OK;
  }
  HRESULT SetSource(const char* source) override { return Store(m_Source, source); }
  HRESULT SetDescription(const char* description) override {
    return Store(m_Description, description);
  }
  HRESULT SetHelpFile(const char* helpFile) override { return Store(m_HelpFile, helpFile); }
  HRESULT SetHelpContext(uint32_t helpContext) override {
    m_nHelpContext = helpContext;
    return S_OK;
  }

 protected:
  template <class T>
  static HRESULT Read(T* out, const T& field) {
    if (!out) return E_POINTER;
    try {
      *out = field;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  static HRESULT Store(Bstr& field, const char* text) {
    try {
      field = text ? Bstr(text) : Bstr();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  InterfaceId m_Guid{};
  Bstr m_Source, m_Description, m_HelpFile;
  uint32_t m_nHelpContext = 0;
};

}  // namespace qv
