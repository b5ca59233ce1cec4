/*
 * Fills an error object and shows it. Each added error becomes an item with its own attributes,
 * while the same pairs are written into the error's own map, so a later value for a key replaces
 * the earlier one there. Display goes either through the presenter or through the rough box, which
 * needs only the text conversion and one box call.
 */
#include "framework/errors/StdError.h"

#include <string>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/Scheduler.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorPresenter.h"

QV_REGISTER_CLASS(CStdErrorTrack)
QV_REGISTER_CLASS(CStdError)
QV_REGISTER_METHOD(CStdError, AddError)
QV_REGISTER_METHOD(CStdError, ToString)
QV_REGISTER_METHOD(CStdError, SingleItemToString)
QV_REGISTER_METHOD(CStdError, SingleAttributeToString)
QV_REGISTER_METHOD(CStdError, ShowErrorBoxForThisError)
QV_REGISTER_METHOD(CStdError, ShowRoughMessageBox)

CStdError::~CStdError() { m_spItems.Release(); }

void CStdError::MAddError(DaValueList& in, DaValueList&) {
  if (!m_spItems.Peek()) m_spItems = CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  const CSPtr item = CreateObjectByClassKey(CStdErrorTrack::ClassKey());
  if (HasPendingError() || !QV_CHECK(m_spItems.Peek() && item)) return;
  InvokeDef(m_spItems.Peek(), M_AddTail, DaValue(item));
  if (HasPendingError()) return;
  // Pairs up to the method key, which ends the list.
  for (uint32_t i = 0; i + 2 < in.Count(); i += 2) {
    // With k1, v1, k2, v2 and the method key, Count is 5: i takes 0 and 2 and stops at 4, where 6
    // < 5 fails. A non-key in key position ends the copying, but the defaults below are still
    // applied.
    if (!QV_CHECK(in[i].IsKey())) break;
    item->LSet(in[i], in[i + 1]);
    LSet(in[i], in[i + 1]);
    if (HasPendingError()) return;
  }
  // The defaults go into the merged map only; the item keeps what it brought.
  const DaValue severity = GetMember(EATTR_SEVERITY);
  // A severity merged from an earlier error is kept, so the default only fills a gap.
  if (!severity.IsNotNull())
    LSet(EATTR_SEVERITY, kSeverityDefault);
  else
    QV_CHECK(severity.IsInteger());
  if (HasPendingError()) return;
  if (!GetMember(EATTR_TIMESTAMP).IsNotNull())
    LSet(EATTR_TIMESTAMP, static_cast<int64_t>(CScheduler::SystemFileTime()));
}

void CStdError::MShowErrorBoxForThisError(DaValueList&, DaValueList&) {
  if (!qv::PresentError(CSPtr(this))) QV_GENERAL_ERROR("CStdError::MShowErrorBoxForThisError");
}

void CStdError::MShowRoughMessageBox(DaValueList& in, DaValueList&) {
  const DaValue owner = in.LookupByKey(PR_HWND);
  ScopedErrorContext child;
  std::string text = ErrorToText(this, 7000);
  // The text conversion ran in the child context, so its failure is cleared there and a fixed text
  // is shown in its place.
  if (HasPendingError()) {
    child.ReleaseError();
    text = "MShowRoughMessageBox error";
  }
  text += "\r\nIf the problem persists please report to " + qv::ErrorReportDomain();
  qv::ErrorBoxRequest box;
  box.owner = owner.IsInteger() ? owner.GetInt() : 0;
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = std::move(text);
  qv::ShowErrorBox(box);
}

int32_t GetErrorSeverity(CFunc* error) {
  const DaValue severity = error ? error->GetMember(EATTR_SEVERITY) : DaValue();
  return severity.IsInteger() ? static_cast<int32_t>(severity.GetInt()) : 0;
}
