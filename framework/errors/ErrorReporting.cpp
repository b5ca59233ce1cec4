/*
 * Turns each kind of failure into a list of attribute pairs and sends it as M_AddError to the
 * current CStdCtx, whose error collects the items. A ScopedErrorContext puts a fresh context in
 * front for its lifetime, so errors raised meanwhile land there and not in the caller's.
 * ErrorItemsOf and ErrorTextsOf read the collected items back as plain lists.
 */
#include "framework/errors/ErrorReporting.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/StdCtx.h"
#include "framework/errors/StdError.h"
#include "framework/values/DaString.h"
#include "framework/values/StringConversions.h"
#include "platform/ErrorCodes.h"

namespace {

// The text as a string object, made in a context of its own so that a
// failure while making it does not reach the caller's context.
CSPtr IsolatedStringObject(std::string_view text) {
  ScopedErrorContext isolated;
  return NewDaStringFromText(text);
}

DaValueList Attributes(const CID& k1, const DaValue& v1) {
  DaValueList attributes;
  attributes.AddPair(k1, v1);
  return attributes;
}

DaValueList Attributes(const CID& k1, const DaValue& v1, const CID& k2, const DaValue& v2) {
  DaValueList attributes = Attributes(k1, v1);
  attributes.AddPair(k2, v2);
  return attributes;
}

// Widened without a sign: 0x80070002 is stored as 2147942402, not as a negative number.
DaValue HResultValue(uint32_t hresult) { return DaValue(static_cast<int64_t>(hresult)); }

}  // namespace

bool HasPendingError() {
  const CStdCtx* context = CStdCtx::Current();
  const CStdError* error = context ? context->Error() : nullptr;
  return error && error->ItemCount() > 0;
}

void AddError(const DaValueList& attributes) {
  CStdCtx* context = CStdCtx::Current();
  // Only before load has finished or after unload has begun is no context current.
  if (!QV_CHECK(context != nullptr)) return;
  // The method key travels in the same list as the attributes, so it is added to a copy and the
  // caller's list stays as it was.
  DaValueList in(attributes);
  in.Add(M_AddError);
  InvokeNoResult(context, in);
}

void AddErrorWithText(DaValueList attributes, const CID& textKey, std::string_view text) {
  attributes.AddPair(textKey, DaValue(CSPtr(CStringToStdString(text))));
  AddError(attributes);
}

void AddGeneralError(const char* text) {
  AddError(Attributes(EATTR_SEVERITY, kSeverityInternal, EATTR_PLACE_CTX_STR,
                      DaValue(IsolatedStringObject(text ? text : ""))));
}

void AddErrorMessage(std::string_view text) {
  AddError(Attributes(EATTR_SEVERITY, kSeverityInternal, EATTR_MSG_TXT,
                      DaValue(IsolatedStringObject(text))));
}

void AddHResultError(uint32_t hresult) {
  AddError(Attributes(EATTR_CODE, E_HRESULT, EATTR_HRESULT, HResultValue(hresult)));
}

// Win32 code 5, for example, is stored as 0x80070005.
void AddHResultErrorWithSeverity(int32_t win32Code) {
  DaValueList attributes = Attributes(EATTR_CODE, E_HRESULT, EATTR_SEVERITY, kSeverityFileAccess);
  attributes.AddPair(
      EATTR_HRESULT,
      HResultValue(static_cast<uint32_t>(qv::HResultFromWin32(static_cast<uint32_t>(win32Code)))));
  AddError(attributes);
}

void AddHResultErrorMessage(uint32_t hresult, std::string_view text) {
  DaValueList attributes = Attributes(EATTR_CODE, E_HRESULT, EATTR_HRESULT, HResultValue(hresult));
  AddErrorWithText(attributes, EATTR_MSG_TXT, text);
}

void AddWrongFileFormatError() {
  AddError(Attributes(EATTR_CODE, E_WRONG_FILE_FORMAT));
}

// Runs while an error is already pending, when a dispatch in the current context would be skipped.
// A fresh child context is therefore made current, and the trail is sent from there to the saved
// one, which holds the failure.
void AddDispatchTrail(const CID& classKey, const CID& methodKey) {
  const CSPtr saved(CStdCtx::Current());
  if (!QV_CHECK(saved)) return;
  const ScopedErrorContext child;
  DaValueList in;
  if (!classKey.IsNull()) in.AddPair(EATTR_CLASS_ID, classKey);
  in.AddPair(EATTR_METHOD_ID, methodKey);
  in.Add(M_AddError);
  InvokeNoResult(saved.Get(), in);
}

// The report setting is made before the context becomes current.
ScopedErrorContext::ScopedErrorContext(Report report) : m_spContext(CStdCtx::Create()) {
  CStdCtx* context = Context();
  context->SetAutoReport(report == Report::On);
  CStdCtx::Register(context);
}

// The body runs before m_spContext is destroyed, so the context still exists while it is
// unregistered.
ScopedErrorContext::~ScopedErrorContext() { CStdCtx::Unregister(Context()); }

CStdCtx* ScopedErrorContext::Context() const { return static_cast<CStdCtx*>(m_spContext.Get()); }

// Asks this scope's own context, whereas HasPendingError asks the current one; the two differ once
// another context is registered on top.
bool ScopedErrorContext::HasError() const {
  const CStdError* error = Context()->Error();
  return error && error->ItemCount() > 0;
}

std::vector<DaValueList> ErrorItemsOf(const CStdError* error) {
  std::vector<DaValueList> items;
  const CUnivList* list = error ? error->Items() : nullptr;
  if (!list) return items;
  // GetNext moves the position on before the item is tested, so skipping an entry that is no map
  // cannot stall the loop.
  for (Position at = list->GetHeadPosition(); at;) {
    const auto* item = dynamic_cast<const CUnivMap*>(list->GetNext(at).GetPtr());
    if (!item) continue;
    DaValueList& attributes = items.emplace_back();
    for (Position entry = item->GetStartPosition(); entry;) {
      DaValue key, value;
      item->GetNextAssoc(entry, key, value);
      attributes.AddPair(key, value);
    }
  }
  return items;
}

// An item with both texts gives two entries, place before message; an attribute that is absent or
// no string object gives none.
std::vector<std::string> ErrorTextsOf(const CStdError* error) {
  std::vector<std::string> texts;
  for (const DaValueList& item : ErrorItemsOf(error))
    for (const CID& key : {EATTR_PLACE_CTX_STR, EATTR_MSG_TXT})
      if (const auto* text = dynamic_cast<const CDaString*>(item.LookupByKey(key).GetPtr()))
        texts.push_back(text->Text());
  return texts;
}

std::vector<DaValueList> ScopedErrorContext::Items() const {
  return ErrorItemsOf(Context()->Error());
}

std::vector<std::string> ScopedErrorContext::ErrorTexts() const {
  return ErrorTextsOf(Context()->Error());
}

// The pointer is made first, so that it holds the error when the context lets go of it.
CSPtr ScopedErrorContext::TakeError() {
  CSPtr error(Context()->Error());
  Context()->ReleaseError();
  return error;
}

void ScopedErrorContext::ReleaseError() { Context()->ReleaseError(); }

// Answers 1 when nothing is pending, when no error could be detached, when the code is a quiet
// one, and when the box was shown without a new error.
int ShowHResultErrorBox(const CSPtr& holder) {
  if (!HasPendingError()) return 1;
  CSPtr error;
  if (!CStdCtx::DetachError(holder, error)) return 1;
  const DaValue code = error->GetMember(EATTR_CODE);
  // The low 16 bits hold the Win32 code: 0x80070002 gives 2, file not found, which is in the quiet
  // range 1 to 3.
  const uint32_t win32Code =
      static_cast<uint32_t>(error->GetMember(EATTR_HRESULT).GetInt()) & 0xFFFF;
  if (code.IsKey() && code.GetKey() == E_HRESULT && win32Code >= 1 && win32Code <= 3) return 1;
  DaValueList show{M_ShowRoughMessageBox};
  InvokeNoResult(error.Get(), show);
  return HasPendingError() ? 0 : 1;
}

void AddUnhandledExceptionError(uint32_t exceptionCode, const char* what) {
  // The crash report comes first, as adding the error needs further dispatches. `what` goes into
  // the report only; the error carries the fixed text below.
  qv::ReportCrash(what ? what : "unhandled exception");
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, 9000);
  attributes.AddPair(EATTR_CODE, E_UNHANDLED_EXCEPTION);
  attributes.AddPair(EATTR_SE_CODE, static_cast<int64_t>(exceptionCode));
  AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, "Function Call Error");
}
