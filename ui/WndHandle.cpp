/*
 * Ties a framework object to the browser page it shows. CreateCWnd makes a frame and hands it to
 * SetPWnd; from then on the handle owns it until ForgetWindow, and other methods reach it through
 * Frame(), which is null without a window. Work that could end the window, or that must wait for a
 * page, is posted to the message loop with a weak reference and checks its target again when it
 * runs. Page loads arrive as begin, end and document complete, and the load's number then serves
 * as the document token for ElementText.
 */
#include "ui/WndHandle.h"

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/ExitNotificator.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocMaster.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SkinSupport.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/menus/WinMenu.h"

QV_REGISTER_CLASS(CWndHandle)
QV_REGISTER_METHOD(CWndHandle, OnCWndDestroyed)
QV_REGISTER_METHOD(CWndHandle, TryToCloseCWnd)
QV_REGISTER_METHOD(CWndHandle, OnBeforeDestruct)
QV_REGISTER_METHOD(CWndHandle, OnLocalizationChanged)
QV_REGISTER_METHOD(CWndHandle, OnSkinChanged)
QV_REGISTER_METHOD(CHtmlFrameHandle, OnBeginDocumentComplete)
QV_REGISTER_METHOD(CHtmlFrameHandle, OnEndDocumentComplete)
QV_REGISTER_METHOD(CHtmlFrameHandle, OnDocumentComplete)
QV_REGISTER_METHOD(CHtmlFrameHandle, NavigateHtmlView)
QV_REGISTER_METHOD(CHtmlFrameHandle, SafeCallJScriptInCurrentDoc)
QV_REGISTER_METHOD(CHtmlFrameHandle, ShowContextMenu)

namespace {

constexpr CID M_OnSkinChanged("M_OnSkinChanged");

}  // namespace

CWndHandle::CWndHandle() = default;
CWndHandle::~CWndHandle() = default;

// Subscribes the handle to program exit, language changes and skin changes. The first two are
// skipped when their source is absent, but a missing Skin setting is a General Error.
void CWndHandle::PostConstruct() {
  CWindowObject::PostConstruct();
  if (auto* exit = FindGlobalObject<CExitNotificator>())
    AddEventHandler(exit, M_OnBeforeDestruct, this);
  if (CTTPtr<CLocMaster> localisation = ObtainLocMaster(); localisation.Peek())
    AddEventHandler(localisation.Peek(), M_OnLocalizationChanged, this);
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (HasPendingError()) return;
  if (!settings.Peek() || !settings->Skin.Peek()) {
    QV_GENERAL_ERROR("CWndHandle::PostConstruct");
    return;
  }
  AddEventHandler(settings->Skin.Peek(), M_OnSkinChanged, this);
}

// The frame goes first, while the base class still has the object registered.
void CWndHandle::UnregisterObjectID() {
  ForgetWindow();
  CWindowObject::UnregisterObjectID();
}

void CWndHandle::ForgetWindow() {
  // Cleared before the frame is deleted, so that Frame() already answers null to anything its
  // destructor calls.
  m_bHasWnd = 0;
  // A frame that tells of its own end touches nothing of itself after.
  m_pWnd.reset();
}

// The frame comes by value, so a refused one is destroyed with the parameter and the caller has
// nothing to free.
bool CWndHandle::SetPWnd(std::unique_ptr<CDAHtmlFrameWnd> frame) {
  if (!frame) {
    AddGeneralError("PR_Def parameter is not supplied");
    return false;
  }
  // Both are tested because MOnBeforeDestruct clears the flag while the frame is still owned; a
  // second frame must not replace it then.
  if (m_bHasWnd || m_pWnd) {
    QV_GENERAL_ERROR("CWndHandle::SetPWnd");
    return false;
  }
  m_pWnd = std::move(frame);
  m_bHasWnd = 1;
  return true;
}

void CWndHandle::BringCWndToTop() {
  // A browser window cannot be raised from outside: its page asks for itself.
  if (m_pWnd) m_pWnd->Raise();
}

void CWndHandle::MOnCWndDestroyed(DaValueList&, DaValueList&) { ForgetWindow(); }

void LeaveGlobalMap(CWndHandle* handle, const CID& classKey, DaValueList& in, DaValueList& out) {
  // Removing the map entry may drop the last reference to the handle; this one keeps it alive
  // until the function returns.
  const CSPtr held(handle);
  handle->CWndHandle::MOnCWndDestroyed(in, out);
  SetGlobalObject(classKey, DaValue());
}

void CWndHandle::MTryToCloseCWnd(DaValueList&, DaValueList&) {
  if (!m_pWnd) return;
  // The posted call must not prolong the handle's life, so it captures a weak reference and does
  // nothing when the handle or its frame has gone by the time it runs.
  const CWPtr self(this);
  CMessageLoop::Instance().Queue().PostCall([self] {
    auto* handle = dynamic_cast<CWndHandle*>(self.Get());
    if (!IsAliveObject(handle) || !handle->Frame()) return;
    const ScopedReportingContext context;
    // Closing can lead to the window's end and the release of the handle, so a strong reference
    // spans the call.
    const CSPtr held(handle);
    handle->Frame()->Close();
  });
}

void CWndHandle::MOnBeforeDestruct(DaValueList&, DaValueList&) {
  // Taken from the owner directly, since Frame() answers null once the flag below is cleared. The
  // frame is only closed here; m_pWnd keeps it until ForgetWindow.
  CDAHtmlFrameWnd* frame = m_pWnd.get();
  m_bHasWnd = 0;
  if (frame) frame->Close();
}

void CWndHandle::MOnLocalizationChanged(DaValueList&, DaValueList&) { RefreshWindow(); }

void CWndHandle::MOnSkinChanged(DaValueList&, DaValueList&) { RefreshWindow(); }

// Reloads the page, so that it picks up a new skin or language, then sets the title again; a title
// without text leaves the caption as it was.
void CHtmlFrameHandle::RefreshWindow() {
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame) return;
  if (frame->m_pHtmlView) frame->m_pHtmlView->Refresh();
  std::string title;
  if (GetStringObjectText(DaValue(GetWindowTitle()), title)) frame->SetWindowText(title);
}

CSPtr CHtmlFrameHandle::GetWindowTitle() {
  return NewStringObject(CThreadGlobals::Instance().ApplicationName());
}

bool CHtmlFrameHandle::GetRequestHeaders(std::string&) { return false; }

bool CHtmlFrameHandle::SkinPagePath(std::string_view file, std::string& path) {
  CSkinSupport* skins = ObtainGlobalObject<CSkinSupport>();
  if (!skins) {
    // Without skin support the caller still gets the bare file name, along with false.
    path = file;
    return false;
  }
  return skins->GetSkinFilePath(file, path);
}

void CHtmlFrameHandle::CreateCWnd() {
  auto frame = std::make_unique<CDAHtmlFrameWnd>(CWPtr(this));
  // Ownership moves into the handle on the next line; this pointer stays usable because the handle
  // then holds the frame. CreateFrame runs only afterwards, so Frame() already finds the frame
  // during creation.
  CDAHtmlFrameWnd* made = frame.get();
  if (!SetPWnd(std::move(frame))) return;
  made->CreateFrame();
}

// Defers the end step to a later turn of the loop, so this call returns before any document
// handler runs.
void CHtmlFrameHandle::MOnBeginDocumentComplete(DaValueList&, DaValueList&) {
  const CWPtr self(this);
  CMessageLoop::Instance().Queue().PostCall([self] {
    CFunc* handle = self.Get();
    if (!IsAliveObject(handle)) return;
    const ScopedReportingContext context;
    InvokeNoParams(handle, M_OnEndDocumentComplete);
  });
}

void CHtmlFrameHandle::MOnEndDocumentComplete(DaValueList&, DaValueList&) {
  CDAHtmlFrameWnd* frame = Frame();
  // The state may have changed since the step was posted: the window may be gone or another load
  // may be under way, and then no completion is announced.
  if (!frame || !frame->m_pHtmlView || !frame->m_pHtmlView->m_bDocumentComplete) return;
  // The document is named by its load: a later load makes the token stale.
  Invoke1(this, M_OnDocumentComplete, PR_HTMLDocument,
          DaValue(int64_t{frame->m_pHtmlView->m_nDocument}));
}

// Does nothing here; it lets M_OnDocumentComplete be invoked on a window that has no use for the
// event.
void CHtmlFrameHandle::MOnDocumentComplete(DaValueList&, DaValueList&) {}

void CHtmlFrameHandle::MNavigateHtmlView(DaValueList& in, DaValueList&) {
  DaValue address;
  if (!RequiredParameter(in, PR_URL, "PR_URL", address)) return;
  std::string text;
  if (!GetStringObjectText(address, text)) {
    QV_GENERAL_ERROR("M_NavigateHtmlView");
    return;
  }
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame || !frame->m_pHtmlView || !frame->m_pHtmlView->Navigate2(text))
    QV_GENERAL_ERROR("M_NavigateHtmlView");
}

// Every PR_Def value of the input becomes an argument, in list order, and a non-null result
// returns as PR_Def. Without a fully loaded page or a function name the call ends silently with no
// result.
void CHtmlFrameHandle::MSafeCallJScriptInCurrentDoc(DaValueList& in, DaValueList& out) {
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame || !frame->m_pHtmlView || !frame->m_pHtmlView->m_bDocumentComplete || !frame->Host())
    return;
  std::string function;
  if (!GetStringObjectText(in.LookupByKey(PR_JSFunction), function)) return;
  DaValueList defs;
  in.GetAllDefs(defs);
  const std::vector<DaValue> arguments(defs.begin(), defs.end());
  // Only the integer 1 turns ownership on; a missing value or one of another type counts as off.
  const DaValue own = in.LookupByKey(PR_FlagOwn);
  const qv::ScriptCallOutcome outcome = frame->Host()->CallScript(
      frame->Window(), function, arguments, own.IsInteger() && own.GetInt() == 1);
  // A page that went away during the call is no error for the caller; other failure codes are
  // reported with the text from the answer.
  if (outcome.code < 0 && outcome.code != CPageSession::kPageGone) {
    AddHResultErrorMessage(static_cast<uint32_t>(outcome.code), outcome.error);
    return;
  }
  if (outcome.result.IsNotNull()) out.SetDef(outcome.result);
}

void CHtmlFrameHandle::MShowContextMenu(DaValueList& in, DaValueList&) {
  const DaValue object = in.LookupByKey(PR_Def);
  if (!object.IsObject()) return;
  DaValue sender = in.LookupByKey(PR_Sender);
  CWPtr found;
  if (sender.IsKey()) {
    // A key names an object by its ID; the null key, or an ID of nothing, no sender.
    if (!sender.GetKey().IsNull())
      found = CThreadGlobals::Instance().IDToFunc(sender.GetKey().Bytes());
    sender = DaValue(found);
  }
  // The null key asks for the menu of the object's own items rather than a named drop-down.
  ShowContextMenuLater(this, NullCID, object.GetPtr(), sender.GetPtr());
}

// The token must equal the number of the current load: one taken at load 3 yields nothing once
// load 4 has begun counting, so text of a different page is never returned for it.
std::optional<std::string> CHtmlFrameHandle::ElementText(const DaValue& document,
                                                         std::string_view id) {
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame || !frame->m_pHtmlView || !frame->Host() || !document.IsInteger() ||
      document.GetInt() != frame->m_pHtmlView->m_nDocument) {
    return std::nullopt;
  }
  const qv::ScriptCallOutcome outcome = frame->Host()->CallScript(
      frame->Window(), qv::kShimElementText, {DaValue(NewStringObject(id))}, false);
  std::string text;
  if (outcome.code < 0 || !GetStringObjectText(outcome.result, text)) return std::nullopt;
  return text;
}
