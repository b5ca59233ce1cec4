/*
 * Keeps one error-info reference per thread: setting replaces it, and getting moves it out to the
 * caller, so a second get with no set between answers S_FALSE.
 */
#include "platform/ComErrorInfo.h"

#include "platform/ComPtr.h"

namespace qv {
namespace {

thread_local ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT SetErrorInfo(IErrorInfo* info) {
  t_errorInfo = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = t_errorInfo.Detach();
  return *info ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = NewComObject<ErrorInfoObject<ICreateErrorInfo>>();
  // NewComObject's result has a count of zero, so the AddRef below makes the caller's one
  // reference.
  if (!*info) return E_OUTOFMEMORY;
  (*info)->AddRef();
  return S_OK;
}

}  // namespace qv
