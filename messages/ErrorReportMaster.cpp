#include "messages/ErrorReportMaster.h"

#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorPresenter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringConversions.h"
#include "platform/Clipboard.h"
#include "platform/Format.h"
#include "platform/HttpPost.h"
#include "platform/Windows1252.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CErrorReportMaster)

namespace {

constexpr CID msg_err_box("msg_err_box");
constexpr CID msg_err_box_yes_no("msg_err_box_yes_no");
constexpr char kReportPage[] = "bugreport.php";
constexpr int64_t kTextCompleteness = 3000;
constexpr int64_t kFailureCompleteness = 5000;
constexpr int64_t kReportCompleteness = 7000;

void ShowFallbackError(const char* place) {
  const CSPtr error = CreateObjectByClassKey(CStdError::ClassKey());
  if (!error) return;
  Invoke1(error.Get(), M_AddError, EATTR_PLACE_CTX_STR, DaValue(CSPtr(CStringToStdString(place))));
  Invoke1(error.Get(), M_ShowRoughMessageBox, PR_HWND, 0);
}

// Every error shown to the user goes through a report master of its own.
bool PresentThroughReportMaster(const CSPtr& error) {
  const CSPtr master = CreateObjectByClassKey(CErrorReportMaster::ClassKey());
  if (!master) return false;
  CErrorReportMaster::ShowRoughMessageBox(static_cast<CErrorReportMaster*>(master.Get()), error);
  return true;
}

const bool g_presenterInstalled = (qv::SetErrorPresenter(PresentThroughReportMaster), true);

bool IsUnreserved(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

// The report's address must hold a host and a path after it.
bool IsReportAddress(const std::string& url) {
  const size_t scheme = url.find("//");
  if (scheme == std::string::npos || url.size() <= 10) return false;
  const size_t path = url.find('/', scheme + 2);
  return path != std::string::npos && path >= 10;
}

// Boxes that only tell stay on top of everything; the question does not.
qv::ErrorBoxRequest Box(int64_t owner, std::string text, qv::BoxButtons buttons) {
  qv::ErrorBoxRequest box;
  box.owner = owner;
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = std::move(text);
  box.buttons = buttons;
  box.systemModal = buttons != qv::BoxButtons::YesNo;
  return box;
}

// Sends the report until it goes through or the user gives up.
void OfferToSend(int64_t owner, const std::string& report) {
  for (;;) {
    ScopedErrorContext sending;
    CErrorReportMaster::SendMessageBufferToDevelopers(report);
    if (!sending.HasError()) return;
    // Out of the context first: nothing prints while an error is pending.
    const CSPtr error = sending.TakeError();
    const std::string failure = ErrorToText(error.Get(), kFailureCompleteness);
    if (qv::ShowErrorBox(Box(owner, failure, qv::BoxButtons::RetryCancel)) != qv::BoxAnswer::Retry)
      return;
  }
}

}  // namespace

std::string SystemReportLine() {
  // No page host reports a browser version yet.
  return qv::Format("OS:%s, IE:%d.%d.%d", "unspec", 0, 0, 0);
}

std::string ReportRequestBody(std::string_view report) {
  std::string body = "buf=";
  for (const unsigned char byte : qv::Utf8ToWindows1252(report)) {
    if (IsUnreserved(byte))
      body.push_back(static_cast<char>(byte));
    else
      body += qv::Format("%%%02X", byte);
  }
  return body;
}

void CErrorReportMaster::ShowRoughMessageBox(CErrorReportMaster* master, const CSPtr& error) {
  const CSPtr hold(master);
  ScopedErrorContext context;
  if (master->m_bShowing) return;
  master->m_bShowing = 1;
  ShowErrorBox3(master, error.Get(), 0);
  if (HasPendingError()) {
    const CSPtr failure = context.TakeError();
    ShowErrorBox3(master, failure.Get(), 0);
    if (HasPendingError()) {
      context.ReleaseError();
      ShowFallbackError("Error when displaying message 2");
    }
  }
  master->m_bShowing = 0;
}

void CErrorReportMaster::ShowErrorBox3(CErrorReportMaster* master, CFunc* error, int64_t owner) {
  const int32_t severity = GetErrorSeverity(error);
  if (severity < kSeverityFileAccess) {
    AddGeneralError("Error severity is invalid");
    return;
  }
  if (severity < kSeverityDefault) {
    const std::string text = ErrorToText(error, kTextCompleteness);
    if (!HasPendingError()) qv::ShowErrorBox(Box(owner, text, qv::BoxButtons::Ok));
    return;
  }
  if (master->m_nSevereBoxCount++ >= kMaxReportBoxes) return;
  std::string report = ErrorToText(error, kReportCompleteness);
  if (HasPendingError()) return;
  report += "\r\n" + SystemReportLine();
  qv::WriteClipboardText(report);
  const std::string text = ErrorToText(error, kTextCompleteness);
  if (HasPendingError()) return;
  const std::string question =
      qv::Format("%s\r\n\r\n%s\r\n%s", text.c_str(), GetLocText(msg_err_box).c_str(),
                 GetLocText(msg_err_box_yes_no).c_str());
  if (qv::ShowErrorBox(Box(owner, question, qv::BoxButtons::YesNo)) == qv::BoxAnswer::Yes)
    OfferToSend(owner, report);
  if (severity >= kSeverityFatal) CMessageLoop::Instance().Queue().PostQuit(-1);
}

void CErrorReportMaster::SendMessageBufferToDevelopers(const std::string& report) {
  CThreadGlobals& globals = CThreadGlobals::Instance();
  const std::string url = globals.BuildSitePageURL(kReportPage);
  if (HasPendingError()) return;
  if (!IsReportAddress(url)) {
    QV_GENERAL_ERROR("CErrorReportMaster::SendMessageBufferToDevelopers");
    return;
  }
  qv::HttpPostRequest request;
  request.url = url;
  request.userAgent = globals.ApplicationName();
  request.headers = {"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
                     "Accept-Language: en-us", "Accept-Encoding: gzip, deflate",
                     "Content-Type: application/x-www-form-urlencoded",
                     "User-Agent: " + globals.ApplicationName()};
  request.body = ReportRequestBody(report);
  request.connectTimeoutMs = kConnectTimeoutMs;
  const qv::HttpPostAnswer answer = qv::HttpPost(request);
  if (!answer.answered) {
    AddErrorMessage(answer.failure);
    return;
  }
  if (answer.status >= 200 && answer.status <= 299) return;
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, kSeverityFileAccess);
  attributes.AddPair(EATTR_CODE, E_HTTP);
  attributes.AddPair(EATTR_HTTP_CODE, static_cast<int64_t>(answer.status));
  AddError(attributes);
}
