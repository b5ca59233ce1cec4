// The reporting entry points every piece of code calls, and the pending-error
// test that gates dispatch. Each report adds one error to the current error
// context (CStdCtx); while it holds one, every further dispatch is skipped.
// A reported error is an ordinary failure, shown or handled by its caller,
// and writes no crash report (a page's script could make one per call):
// only crashes and violated checks do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValueList.h"

class CStdCtx;
class CStdError;

// The current context holds an error with at least one item.
bool HasPendingError();

// "General Error: <file>:<line>:<class>:<method>" lines and other texts of
// internal failures: severity 9000, the text as "EATTR_PLACE_CTX_STR".
void AddGeneralError(const char* text);
// Severity 9000, the text as "EATTR_MSG_TXT".
void AddErrorMessage(std::string_view text);
// "E_HRESULT" with the HRESULT.
void AddHResultError(uint32_t hresult);
// "E_HRESULT" of severity 7000 (failed file reads and writes) for a Win32
// code, stored in its HRESULT form.
void AddHResultErrorWithSeverity(int32_t win32Code);
void AddHResultErrorMessage(uint32_t hresult, std::string_view text);
void AddWrongFileFormatError();
// The exception code under which C++ exceptions are reported.
inline constexpr uint32_t kCppExceptionCode = 0xE06D7363;
// Writes a crash report (once start-up enabled them) and adds
// E_UNHANDLED_EXCEPTION "Function Call Error" with severity 9000.
void AddUnhandledExceptionError(uint32_t exceptionCode, const char* what);

// Adds an error made of the attribute pairs to the current context.
void AddError(const DaValueList& attributes);
// The same with one more attribute: `textKey` holding the text as a string object.
void AddErrorWithText(DaValueList attributes, const CID& textKey, std::string_view text);
// A dispatch level the failure passed on its way back: class and method key.
void AddDispatchTrail(const CID& classKey, const CID& methodKey);

// An error's items in the order they were added, each as attribute pairs,
// and the place and message texts they carry; none for a null error.
std::vector<DaValueList> ErrorItemsOf(const CStdError* error);
std::vector<std::string> ErrorTextsOf(const CStdError* error);

// Shows the error of a context the caller opened around a file operation and
// ends the context; "file not found" and its kin show nothing. 0 when an error
// is still pending afterwards.
int ShowHResultErrorBox(const CSPtr& holder);

// A fresh error context, current for the scope's lifetime (unless a context
// registered later is still current when it ends). With the automatic report
// on, errors left at its end are shown to the user.
class ScopedErrorContext {
 public:
  enum class Report { Off, On };
  explicit ScopedErrorContext(Report report = Report::Off);
  ~ScopedErrorContext();
  ScopedErrorContext(const ScopedErrorContext&) = delete;
  ScopedErrorContext& operator=(const ScopedErrorContext&) = delete;

  CStdCtx* Context() const;
  const CSPtr& Holder() const { return m_spContext; }
  bool HasError() const;
  // The error's items in the order they were added, each as attribute pairs.
  std::vector<DaValueList> Items() const;
  // The place and message texts the items carry, in order.
  std::vector<std::string> ErrorTexts() const;
  // Takes the error object out of the context, which then holds none.
  CSPtr TakeError();
  // Drops the errors.
  void ReleaseError();

 private:
  CSPtr m_spContext;
};

// The context of one unit of work of an entry point: its errors are shown.
class ScopedReportingContext : public ScopedErrorContext {
 public:
  ScopedReportingContext() : ScopedErrorContext(Report::On) {}
};
