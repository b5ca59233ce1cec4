/*
 * Sends each error box to the single installed IErrorBox, which is at first a fallback that prints
 * to stderr and answers as if the user had declined.
 */
#include "framework/errors/ErrorBox.h"

#include <cstdio>
#include <utility>

#include "framework/services/MakerSite.h"
#include "platform/MessageQueue.h"

namespace qv {
namespace {

class StderrErrorBox final : public IErrorBox {
 public:
  BoxAnswer Show(const ErrorBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return DeclinedAnswer(request.buttons);
  }
};

StderrErrorBox g_fallback;
IErrorBox* g_box = &g_fallback;

}  // namespace

BoxAnswer DeclinedAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::YesNo:
      return BoxAnswer::No;
    case BoxButtons::RetryCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::Ok:
      break;
  }
  return BoxAnswer::Ok;
}

BoxAnswer ShowErrorBox(const ErrorBoxRequest& request) {
  // An owner named by the caller wins; with an origin of 0 there is no window to put in, so the
  // request passes unchanged.
  if (request.owner != 0 || CurrentMessageOrigin() == 0) return g_box->Show(request);
  // A box that names no window opens over the one whose action raised it.
  ErrorBoxRequest owned = request;
  owned.owner = CurrentMessageOrigin();
  return g_box->Show(owned);
}

// The pointer is borrowed and not deleted here, so a box must outlive its installation. Passing
// the answer back in restores the earlier box.
IErrorBox* SetErrorBox(IErrorBox* box) { return std::exchange(g_box, box ? box : &g_fallback); }

std::string ErrorReportDomain() { return MakerSiteHost(); }

}  // namespace qv
