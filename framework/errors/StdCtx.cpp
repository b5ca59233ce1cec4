#include "framework/errors/StdCtx.h"

#include <utility>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorPresenter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"

QV_REGISTER_CLASS(CStdCtx)
QV_REGISTER_METHOD(CStdCtx, AddError)

namespace {

CWPtr& CurrentSlot() { return CThreadGlobals::Instance().CurrentErrorContext(); }

bool IsAutoReportKey(const DaValue& key) { return key.IsKey() && key.GetKey() == m_bAutoReport; }

void ShowAutomaticReport(const CSPtr& error) {
  if (!qv::PresentError(error)) QV_GENERAL_ERROR("CStdCtx::Unregister");
}

}  // namespace

CStdCtx::~CStdCtx() {
  m_spParent.Release();
  m_spError.Release();
}

void CStdCtx::UnregisterObjectID() {
  Unregister(this);
  CStdFunc::UnregisterObjectID();
}

DaValue CStdCtx::GetMember(const DaValue& key) {
  if (IsAutoReportKey(key)) return DaValue(static_cast<int64_t>(m_bAutoReport));
  return m_spParent ? m_spParent->GetMember(key) : DaValue();
}

void CStdCtx::LSet(const DaValue& key, const DaValue& value) {
  if (IsAutoReportKey(key)) {
    m_bAutoReport = value.IsTrue() ? 1 : 0;
    return;
  }
  if (m_spParent) m_spParent->LSet(key, value);
}

void CStdCtx::Dispatch(DaValueList& in, DaValueList& out) {
  if (Current() != this) {
    CStdFunc::Dispatch(in, out);
    return;
  }
  CTTPtr<CStdCtx> child = Create();
  Register(child.Peek());
  CStdFunc::Dispatch(in, out);
  if (!HasPendingError()) return;
  CID method = M_Default;
  if (!in.IsEmpty()) method = in.Last().IsKey() ? in.Last().GetKey() : NullCID;
  child.Release();  // its errors go with it
  if (method == M_AddError) {
    AssertFailed(__FILE__, __LINE__);
    return;
  }
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_CTX_FUNC);
  attributes.AddPair(EATTR_SEVERITY, kSeverityInternal);
  AddError(attributes);
}

CStdCtx* CStdCtx::Current() {
  // Only Register and Unregister fill the slot, and only with contexts; the
  // weak pointer answers null once its context is destroyed. Asked before
  // nearly every step of a run, so without a cast.
  return static_cast<CStdCtx*>(CurrentSlot().Get());
}

CTTPtr<CStdCtx> CStdCtx::Create() {
  CTTPtr<CStdCtx> context(new CStdCtx());
  context.Peek()->PostConstruct();
  return context;
}

void CStdCtx::Register(CStdCtx* context) {
  CWPtr& current = CurrentSlot();
  if (!context || current.Get() == context) return;
  context->m_spParent.Assign(Current());
  current.Assign(context);
}

void CStdCtx::Unregister(CStdCtx* context) {
  CWPtr& current = CurrentSlot();
  if (!context || current.Get() != context) return;
  const bool pending = HasPendingError();
  {
    // The parent may end with its last link; it is current by then, so it
    // pops itself in turn.
    const CSPtr parent = std::move(context->m_spParent);
    current.Assign(parent.Get());
  }
  if (pending && context->m_spError && context->GetMember(::m_bAutoReport).IsTrue())
    ShowAutomaticReport(context->m_spError);
}

CSPtr& CStdCtx::DetachError(const CSPtr& holder, CSPtr& out) {
  auto* context = dynamic_cast<CStdCtx*>(holder.Get());
  if (!QV_CHECK(context != nullptr)) {
    out.Release();
    return out;
  }
  out = context->m_spError;
  Unregister(context);
  return out;
}

CStdError* CStdCtx::Error() const { return static_cast<CStdError*>(m_spError.Get()); }

void CStdCtx::MAddError(DaValueList& in, DaValueList& out) {
  if (!m_spError) m_spError = CreateObjectByClassKey(CStdError::ClassKey());
  const CSPtr error = m_spError;
  if (!QV_CHECK(error)) return;
  Invoke(error, in, out);
}

namespace {

// A context is current from load on: failures before start-up still land somewhere.
[[maybe_unused]] const bool g_startupContexts =
    (CThreadGlobals::Instance().CreateStartupContexts(), true);

}  // namespace
