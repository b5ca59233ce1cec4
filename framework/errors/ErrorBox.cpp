#include "framework/errors/ErrorBox.h"

#include <cstdio>
#include <utility>

#include "framework/services/MakerSite.h"

namespace qv {
namespace {

class StderrErrorBox final : public IErrorBox {
 public:
  BoxAnswer Show(const ErrorBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
  }
};

StderrErrorBox g_fallback;
IErrorBox* g_box = &g_fallback;

}  // namespace

BoxAnswer ShowErrorBox(const ErrorBoxRequest& request) { return g_box->Show(request); }

IErrorBox* SetErrorBox(IErrorBox* box) { return std::exchange(g_box, box ? box : &g_fallback); }

std::string ErrorReportDomain() { return MakerSiteHost(); }

}  // namespace qv
