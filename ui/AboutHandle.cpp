/*
 * Gives the two windows their sizes and skin pages, and runs the version check. Each loaded page
 * reports a word in one of its elements, and MOnDocumentComplete acts on it: "init" starts a fetch
 * on a worker thread, other words go to Decide, which closes the window or leaves it. The worker
 * posts its reply back to the message loop, where the page is filled and Decide is asked again. A
 * failed fetch takes a detour: its text is stored, the error page is loaded, and that page's own
 * completion shows the text.
 */
#include "ui/AboutHandle.h"

#include <algorithm>
#include <cctype>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocMaster.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/VersionVerdict.h"

QV_REGISTER_CLASS(CAboutHandle)
QV_REGISTER_METHOD(CAboutHandle, OnCWndDestroyed)
QV_REGISTER_CLASS(CVersionCheckHandle)
QV_REGISTER_METHOD(CVersionCheckHandle, OnCWndDestroyed)
QV_REGISTER_METHOD(CVersionCheckHandle, OnDocumentComplete)

namespace {

constexpr CID window_about("window_about");

// The page functions of the version-check pages.
constexpr std::string_view kShowReply = "ShowReply";
constexpr std::string_view kShowFailure = "ShowFailure";

// Cuts white space at the end only and lowers the case: "Init \n" becomes "init", but " init"
// keeps its leading blank and matches nothing. The casts to unsigned char are needed because the
// character functions are undefined for negative values.
std::string Normalised(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void CAboutHandle::PostConstruct() {
  // The base runs first, so the sizes below stand whatever it has set.
  CHtmlFrameHandle::PostConstruct();
  m_DaDefaultWidth = 300;
  m_DaDefaultHeight = 300;
}

CSPtr CAboutHandle::GetWindowTitle() {
  std::string title;
  // Without a localisation object or a text for the key, the key's own name serves as the title.
  CTTPtr<CLocMaster> localisation = ObtainLocMaster();
  if (!localisation.Peek() || !localisation->GetText(window_about, title))
    title = window_about.ToString();
  return NewStringObject(title + " - " + CThreadGlobals::Instance().ApplicationName());
}

bool CAboutHandle::GetPagePath(std::string& path) { return SkinPagePath("about.htm", path); }

void CAboutHandle::MOnCWndDestroyed(DaValueList& in, DaValueList& out) {
  LeaveGlobalMap(this, ClassKey(), in, out);
}

// Destroying m_Fetch joins the thread, so the end of the handle waits for a fetch still under way.
CVersionCheckHandle::~CVersionCheckHandle() = default;

void CVersionCheckHandle::PostConstruct() {
  CHtmlFrameHandle::PostConstruct();
  m_DaDefaultWidth = 420;
  m_DaDefaultHeight = 320;
}

bool CVersionCheckHandle::GetPagePath(std::string& path) {
  return SkinPagePath("versioncheck.htm", path);
}

void CVersionCheckHandle::MOnCWndDestroyed(DaValueList& in, DaValueList& out) {
  LeaveGlobalMap(this, ClassKey(), in, out);
}

void CVersionCheckHandle::MOnDocumentComplete(DaValueList& in, DaValueList&) {
  DaValue document;
  if (!RequiredParameter(in, PR_HTMLDocument, "PR_HTMLDocument", document)) return;
  const std::optional<std::string> verdict = ElementText(document, "version_check_result");
  if (verdict && Normalised(*verdict) == "init") {
    AskUpdateService();
    return;
  }
  // Holds for the error page loaded after a failed fetch. Decide then sees "error" and leaves the
  // window open.
  if (verdict && Normalised(*verdict) == "error" && !m_strFailure.empty()) {
    DaValueList call, out;
    call.AddPair(PR_JSFunction, NewStringObject(kShowFailure));
    call.AddPair(PR_Def, NewStringObject(m_strFailure));
    MSafeCallJScriptInCurrentDoc(call, out);
  }
  Decide(verdict);
}

// No verdict leads to the error page, "error" and "update_recommended" keep the window, and any
// other word closes it.
void CVersionCheckHandle::Decide(const std::optional<std::string>& verdict) {
  if (!verdict) {
    ShowErrorPage();
    return;
  }
  const std::string word = Normalised(*verdict);
  // A browser window cannot be raised from outside: one that stays is in front already.
  if (word == "error" || word == "update_recommended") return;
  InvokeNoParams(this, M_TryToCloseCWnd);
}

void CVersionCheckHandle::ShowErrorPage() {
  std::string path;
  if (!SkinPagePath("versioncheckerror.htm", path)) return;
  Invoke1(this, M_NavigateHtmlView, PR_URL, NewStringObject(path));
}

void CVersionCheckHandle::AskUpdateService() {
  const std::string address = CThreadGlobals::Instance().GetUpdateCheckURL(true);
  // A joinable thread means a fetch whose reply is not handled yet, so a second "init" in the
  // meantime starts nothing.
  if (HasPendingError() || m_Fetch.joinable()) return;
  struct Fetch {
    std::string address;
    qv::VersionCheckReply reply;
    std::function<void(Fetch&)> done;  // made, run and dropped on this thread
  };
  auto fetch = std::make_shared<Fetch>();
  fetch->address = address;
  const CWPtr self(this);
  fetch->done = [self](Fetch& fetched) {
    auto* handle = dynamic_cast<CVersionCheckHandle*>(self.Get());
    // The window may have gone during the fetch; the weak pointer shows this before anything is
    // touched.
    if (!IsAliveObject(handle) || !handle->Frame()) return;
    const ScopedReportingContext context;
    // Keeps the handle alive to the end of the call, as Decide may close its window.
    const CSPtr held(handle);
    // The worker has posted its last call by now, so the wait is short. Joining also lets a later
    // "init" start a new fetch.
    if (handle->m_Fetch.joinable()) handle->m_Fetch.join();
    if (!fetched.reply.fetched) {
      // Stored before the navigation, because the error page's completion reads it.
      handle->m_strFailure = fetched.reply.failure;
      handle->ShowErrorPage();
      return;
    }
    DaValueList call, out;
    call.AddPair(PR_JSFunction, NewStringObject(kShowReply));
    call.AddPair(PR_Def, NewStringObject(fetched.reply.page));
    handle->MSafeCallJScriptInCurrentDoc(call, out);
    handle->Decide(fetched.reply.verdict);
  };
  // The worker fills the reply before it posts, and the loop reads it only afterwards, so no lock
  // is needed. Moving the pointer on leaves the worker without a reference.
  m_Fetch = std::jthread([fetch = std::move(fetch)]() mutable {
    fetch->reply = qv::FetchVersionCheckReply(fetch->address);
    CMessageLoop::Instance().Queue().PostCall(
        [fetched = std::move(fetch)] { fetched->done(*fetched); });
  });
}
