/*
 * Builds error-info objects, makes them the calling thread's and returns the HRESULT for the
 * caller to pass on. The ReportSync functions end in Report, which fills a CSyncErrorInfo and has
 * Publish install it; they differ in the result, system code and key they supply. The general ones
 * use the plain object of CreateErrorInfo instead.
 */
#include "attributes/SyncErrors.h"

#include <cstdarg>
#include <string>

#include "platform/ComPtr.h"
#include "platform/Format.h"

namespace qv {
namespace {

class CSyncErrorInfo final : public ErrorInfoObject<ISyncErrorInfo> {
 public:
  explicit CSyncErrorInfo(HRESULT result) : m_nResult(result) {}

  HRESULT GetHResult() override { return m_nResult; }
  HRESULT GetLabel(Bstr* label) override { return Read(label, m_Label); }
  HRESULT SetLabel(const char* label) override { return Store(m_Label, label); }
  HRESULT GetSystemCode(int32_t* code) override { return Read(code, m_nSystemCode); }
  HRESULT GetSystemKey(CID* key) override { return Read(key, m_SystemKey); }
  HRESULT SetSystemError(int32_t code, const CID& key) override {
    m_nSystemCode = code;
    m_SystemKey = key;
    return S_OK;
  }
  int32_t HasNoSystemCode() override { return m_nSystemCode == kNoSystemCode ? 1 : 0; }

 private:
  const HRESULT m_nResult;
  Bstr m_Label;
  // Starts at -1 because 0 would count as a system code in HasNoSystemCode.
  int32_t m_nSystemCode = kNoSystemCode;
  CID m_SystemKey;
};

// Makes the error info the thread's; it then holds the only reference.
HRESULT Publish(ComPtr<CSyncErrorInfo> info, const char* description, const char* label) {
  // Both texts are stored before the thread's error info is touched, so a failure here leaves the
  // earlier one in place.
  if (Failed(info->SetDescription(description)) || Failed(info->SetLabel(label)))
    return E_OUTOFMEMORY;
  SetErrorInfo(nullptr);
  info->SetGUID(IID_ISyncPhysicalSystem);
  return SetErrorInfo(static_cast<IErrorInfo*>(info.Get()));
}

HRESULT Report(HRESULT result, const char* description, const char* label, int32_t code,
               const CID& key) {
  ComPtr<CSyncErrorInfo> info(NewComObject<CSyncErrorInfo>(result));
  if (!info) return E_OUTOFMEMORY;
  info->SetSystemError(code, key);
  const HRESULT published = Publish(std::move(info), description, label);
  // A failure to publish replaces the caller's result; otherwise that result comes back unchanged,
  // even when it is a success status.
  return Failed(published) ? published : result;
}

// Code 5 with base 0x88040000 gives 0xA005 and then 0x8804A005. Codes from 0 to 0x5FFF keep the
// sum within the low 16 bits; a larger one would reach the facility bits.
HRESULT SystemCodeResult(uint32_t base, int32_t code) {
  return static_cast<HRESULT>(base | (static_cast<uint32_t>(code) + 0xA000));
}

}  // namespace

HRESULT ReportSyncError(HRESULT result, const char* description, const char* label) {
  return Report(result, description, label, kNoSystemCode, CID());
}

// Only the label is formatted; percent signs in the description have no effect.
HRESULT ReportSyncErrorFormat(HRESULT result, const char* description, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string label = FormatV(format, args);
  va_end(args);
  return ReportSyncError(result, description, label.c_str());
}

HRESULT ReportSyncSystemError(int32_t code, const char* description, const char* label,
                              const CID& key) {
  return Report(SystemCodeResult(0x88040000, code), description, label, code, key);
}

HRESULT ReportSyncSystemStatus(int32_t code, const char* description, const CID& key) {
  // The base lacks the top bit, so the result counts as success although an error-info object is
  // published with it.
  return Report(SystemCodeResult(0x08040000, code), description, nullptr, code, key);
}

HRESULT ReportSyncErrorWithText(HRESULT result, const char* description, const char* label,
                                const CID& key) {
  // The marker is only stored in the object; the result is not derived from it.
  return Report(result, description, label, kDescriptionAsParameter, key);
}

HRESULT ReportGeneralError(const char* text) {
  ICreateErrorInfo* created = nullptr;
  if (const HRESULT made = CreateErrorInfo(&created); Failed(made)) return made;
  // Takes over the reference that CreateErrorInfo returned, so it is released on every path below.
  const auto info = ComPtr<ICreateErrorInfo>::Adopt(created);
  if (Failed(info->SetDescription(text))) return E_OUTOFMEMORY;
  info->SetGUID(IID_ISyncPhysicalSystem);
  // SetErrorInfo wants the IErrorInfo side of the object, hence the query. E_FAIL follows whatever
  // this call answers.
  SetErrorInfo(QueryAs<IErrorInfo>(info).Get());
  return E_FAIL;
}

HRESULT ReportGeneralErrorAt(const char* place, int line) {
  return ReportGeneralError(Format("General Error: 20-0-3:%s:%d", place, line).c_str());
}

}  // namespace qv
