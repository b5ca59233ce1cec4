#include "framework/errors/ErrorPresenter.h"

#include <atomic>

#include "framework/core/Invoke.h"
#include "framework/errors/StdError.h"

namespace qv {
namespace {

std::atomic<ErrorPresenter> g_presenter{nullptr};

}  // namespace

void SetErrorPresenter(ErrorPresenter presenter) { g_presenter = presenter; }

// A null error still reaches an installed presenter; only the plain box refuses it here. The
// pointer is loaded once, so the one tested is the one called.
bool PresentError(const CSPtr& error) {
  if (const ErrorPresenter presenter = g_presenter.load()) return presenter(error);
  if (!error) return false;
  Invoke1(error.Get(), M_ShowRoughMessageBox, PR_HWND, 0);
  return true;
}

}  // namespace qv
