// Errors of the storage layer. An operation answers an HRESULT; a failure,
// and a success status of facility 4, leaves an error-info object on the
// calling thread (platform/ComErrorInfo.h), which the reporting functions
// below make and publish. Each answers the HRESULT the failing operation
// then answers.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"
#include "platform/ComErrorInfo.h"

namespace qv {

// Errors are published under the id of the storage interface.
// {69C1129B-C626-4F48-80B4-92B08F767193}
inline constexpr InterfaceId IID_ISyncPhysicalSystem =
    MakeInterfaceId(0x69C1129B, 0xC626, 0x4F48, {0x80, 0xB4, 0x92, 0xB0, 0x8F, 0x76, 0x71, 0x93});
// {53F9210A-497A-4E39-903F-572B9AA716FF}
inline constexpr InterfaceId IID_ISyncErrorInfo =
    MakeInterfaceId(0x53F9210A, 0x497A, 0x4E39, {0x90, 0x3F, 0x57, 0x2B, 0x9A, 0xA7, 0x16, 0xFF});

// System codes: none; the key's text takes the description as its parameter;
// the key's text is a heading, each line of the description a line below it;
// any other value is a Win32 code whose user text the key names.
inline constexpr int32_t kNoSystemCode = -1;
inline constexpr int32_t kDescriptionAsParameter = -2;
inline constexpr int32_t kDescriptionAsLines = -3;

class ISyncErrorInfo : public ICreateErrorInfo {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncErrorInfo;
  using Base = ICreateErrorInfo;
  // The HRESULT fixed at creation, as the operation's value.
  virtual HRESULT GetHResult() = 0;
  // The short tag of the failing step, such as "fs::readitem::ReadFile"; no
  // text when none was given.
  virtual HRESULT GetLabel(Bstr* label) = 0;
  virtual HRESULT SetLabel(const char* label) = 0;
  virtual HRESULT GetSystemCode(int32_t* code) = 0;
  // The name key of a user text; all zero when none.
  virtual HRESULT GetSystemKey(CID* key) = 0;
  virtual HRESULT SetSystemError(int32_t code, const CID& key) = 0;
  // 1 when the system code is kNoSystemCode, else 0.
  virtual int32_t HasNoSystemCode() = 0;

 protected:
  ~ISyncErrorInfo() = default;
};

// A description and label may be null.
HRESULT ReportSyncError(HRESULT result, const char* description, const char* label);
// The label is the formatted text.
HRESULT ReportSyncErrorFormat(HRESULT result, const char* description, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// 0x88040000 | (code + 0xA000), with the code and the key of its user text.
HRESULT ReportSyncSystemError(int32_t code, const char* description, const char* label,
                              const CID& key);
// 0x08040000 | (code + 0xA000): a success status, without label.
HRESULT ReportSyncSystemStatus(int32_t code, const char* description, const CID& key);
// An error that keeps its own result (and so its error group) and reads as
// the user text of `key` with the description as its parameter.
HRESULT ReportSyncErrorWithText(HRESULT result, const char* description, const char* label,
                                const CID& key);
// A plain error-info object with the text as its description; E_FAIL.
HRESULT ReportGeneralError(const char* text);
// "General Error: 20-0-3:<place>:<line>", the form of the layer's internal
// checks; `place` names the class and operation ("CSyncCmnPathAttribute::GetName")
// or the function. E_FAIL.
HRESULT ReportGeneralErrorAt(const char* place, int line);

}  // namespace qv

#define QV_STORAGE_GENERAL_ERROR(place) ::qv::ReportGeneralErrorAt(place, __LINE__)
