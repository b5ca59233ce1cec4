/*
 * Opens, places, reloads and ends the browser window of a page handle. CreateFrame sets the title,
 * makes the view, adds the window to the page host, restores the placement and has the view load
 * the page; the host answers through OnPageLoaded, OnPageGone and OnMember. Close and OnPageGone
 * save the placement before DestroyWindow drops the window and tells the handle. A call into a
 * loaded page can end the frame, so work that follows one checks the Life token first.
 */
#include "ui/HtmlFrameWnd.h"

#include <algorithm>
#include <charconv>

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "ui/PageWindowSession.h"
#include "ui/WindowSettings.h"
#include "ui/WndHandle.h"
#include "ui/external/ExternalMembers.h"

namespace {

std::optional<int> IntegerOf(const DaValue& value) {
  if (!value.IsInteger()) return std::nullopt;
  return static_cast<int>(value.GetInt());
}

}  // namespace

CDAHtmlView::~CDAHtmlView() {
  if (m_Frame.m_pHtmlView == this) m_Frame.m_pHtmlView = nullptr;
}

CHtmlFrameHandle* CDAHtmlView::GetWndHandle() const { return m_Frame.Handle(); }

void CDAHtmlView::Refresh() {
  CHtmlFrameHandle* handle = GetWndHandle();
  if (!handle) {
    QV_GENERAL_ERROR("CDAHtmlView::Refresh");
    return;
  }
  std::string headers;
  if (!handle->GetRequestHeaders(headers)) headers.clear();
  std::string path;
  if (!handle->GetPagePath(path)) {
    AddGeneralError(path.empty() ? "Skin doesn't exist" : ("Skin doesn't exist: " + path).c_str());
    return;
  }
  qv::PageWindowHost* host = m_Frame.Host();
  if (!host) return;
  // Cleared before the load starts; OnPageLoaded sets it again.
  m_bDocumentComplete = 0;
  // A loaded page reloads itself past the cache; otherwise the browser opens it.
  if (host->IsLoaded(m_Frame.Window())) {
    // The call may delete the frame; this local token can still be asked then, while m_Frame
    // cannot.
    const std::weak_ptr<const int> life = m_Frame.Life();
    const qv::ScriptCallOutcome reloaded =
        host->CallScript(m_Frame.Window(), qv::kShimReload, {}, false);
    // Any code but S_OK falls through to OpenWindow, provided the frame still exists.
    if (reloaded.code == qv::S_OK || life.expired()) return;
  }
  const qv::HRESULT opened = host->OpenWindow(m_Frame.Window(), path, m_Frame.m_Placement);
  if (qv::Failed(opened)) AddHResultError(static_cast<uint32_t>(opened));
}

bool CDAHtmlView::Navigate2(const std::string& address) {
  qv::PageWindowHost* host = m_Frame.Host();
  if (!host) return false;
  m_bDocumentComplete = 0;
  if (host->IsLoaded(m_Frame.Window())) {
    // The page moves on by itself; the address must be a file of the skin.
    const auto* session = dynamic_cast<qv::PageWindowSession*>(host);
    // Only a PageWindowSession can map the address to a page of the skin; for another host it goes
    // to the script as it is.
    const std::string page = session ? session->PageOf(address) : address;
    if (page.empty()) return false;
    const std::weak_ptr<const int> life = m_Frame.Life();
    const qv::ScriptCallOutcome moved = host->CallScript(m_Frame.Window(), qv::kShimNavigate,
                                                         {DaValue(NewStringObject(page))}, false);
    // A frame that ended during the call also gives true, as there is no window left to open.
    if (moved.code == qv::S_OK || life.expired()) return true;
  }
  return qv::Succeeded(host->OpenWindow(m_Frame.Window(), address, m_Frame.m_Placement));
}

CDAHtmlFrameWnd::CDAHtmlFrameWnd(CWPtr handle)
    : m_WndHandleWPtr(std::move(handle)) {}

CDAHtmlFrameWnd::~CDAHtmlFrameWnd() {
  // After DestroyWindow the name is empty, so the window is not removed from the host a second
  // time.
  if (m_pHost && !m_strWindow.empty()) m_pHost->RemoveWindow(m_strWindow);
}

CHtmlFrameHandle* CDAHtmlFrameWnd::Handle() const {
  CFunc* object = m_WndHandleWPtr.Get();
  // The alive check comes first, since dynamic_cast reads the object's type.
  return IsAliveObject(object) ? dynamic_cast<CHtmlFrameHandle*>(object) : nullptr;
}

qv::WindowHandle CDAHtmlFrameWnd::SystemWindow() const {
  qv::WindowHandle handle = qv::kNoWindow;
  // from_chars leaves the handle untouched when no number can be read, so an empty name gives
  // kNoWindow and "12" gives 12.
  std::from_chars(m_strWindow.data(), m_strWindow.data() + m_strWindow.size(), handle);
  return handle;
}

bool CDAHtmlFrameWnd::CreateFrame() {
  static constexpr char kPlace[] = "CDAHtmlFrameWnd::CreateFrame";
  CHtmlFrameHandle* handle = Handle();
  if (!handle) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  std::string title;
  if (!GetStringObjectText(DaValue(handle->GetWindowTitle()), title)) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  SetWindowText(title);
  m_View = CreateView();
  // A CreateView override may have chosen the view to show already; that choice is kept.
  if (!m_pHtmlView) m_pHtmlView = m_View.get();
  m_pHost = qv::InstalledPageWindowHost();
  if (m_pHost) {
    m_strWindow = m_pHost->AddWindow(*this);
    if (m_strWindow.empty()) {
      m_pHost = nullptr;
      AddErrorMessage("Failure to create window");
      return false;
    }
  }
  // The placement must be known before Refresh, which hands m_Placement to OpenWindow.
  RestoreWindowPosition();
  if (HasPendingError()) return false;
  // Without a page host the window has no page to load.
  if (m_pHost) m_pHtmlView->Refresh();
  return !HasPendingError();
}

std::unique_ptr<CDAHtmlView> CDAHtmlFrameWnd::CreateView() {
  return std::make_unique<CDAHtmlView>(*this);
}

void CDAHtmlFrameWnd::RestoreWindowPosition() {
  CHtmlFrameHandle* handle = Handle();
  if (!handle) return;
  qv::StoredPlacement stored;
  const COptionNodePtr node = qv::GetWindowSettingsNode(handle->GetClassKey());
  if (node) stored = qv::ReadWindowPlacement(node.Peek());
  // Only when both sizes are missing do the handle's defaults step in, and then for the position
  // and show command too, so the two sources are not mixed.
  if (!stored.width && !stored.height) {
    stored.left = IntegerOf(handle->m_DaDefaultLeft);
    stored.top = IntegerOf(handle->m_DaDefaultTop);
    stored.width = IntegerOf(handle->m_DaDefaultWidth);
    stored.height = IntegerOf(handle->m_DaDefaultHeight);
    stored.showCommand = IntegerOf(handle->m_DaDefaultStyle);
  }
  if (HasPendingError()) return;
  // The browser knows the monitors; it is asked for the stored place as it is.
  const qv::RestoredPlacement restored = qv::RestorePlacement(stored, {});
  m_nLeft = restored.rect.left;
  m_nTop = restored.rect.top;
  m_nWidth = restored.rect.right - restored.rect.left;
  m_nHeight = restored.rect.bottom - restored.rect.top;
  m_nShowCmd = restored.showCommand;
  // The browser cannot be held to a smallest size: the window opens at least that big.
  if (m_nWidth > 0 && m_nHeight > 0) {
    // With a smallest width of 400 a stored 300 becomes 400; a size of 0 is left alone, and then
    // m_Placement keeps its earlier value.
    m_nWidth = std::max(m_nWidth, m_nMinTrackWidth);
    m_nHeight = std::max(m_nHeight, m_nMinTrackHeight);
  }
  if (m_nWidth > 0 && m_nHeight > 0)
    m_Placement = qv::PagePlacement{m_nLeft, m_nTop, m_nWidth, m_nHeight};
}

void CDAHtmlFrameWnd::TakeReportedPlacement() {
  if (!m_pHost) return;
  if (const auto reported = m_pHost->ReportedPlacement(m_strWindow)) {
    m_nLeft = reported->x;
    m_nTop = reported->y;
    m_nWidth = reported->width;
    m_nHeight = reported->height;
    m_Placement = reported;
  }
}

void CDAHtmlFrameWnd::SaveWindowPosition() {
  CHtmlFrameHandle* handle = Handle();
  if (!handle) {
    QV_GENERAL_ERROR("CDAHtmlFrameWnd::SaveWindowPosition");
    return;
  }
  TakeReportedPlacement();
  qv::SaveWindowPlacement(handle->GetClassKey(), m_nLeft, m_nTop, m_nWidth, m_nHeight, m_nShowCmd);
}

void CDAHtmlFrameWnd::Close() {
  // Saved first, because the close call below may delete the frame before it returns.
  SaveWindowPosition();
  if (m_pHost && m_pHost->IsLoaded(m_strWindow)) {
    const std::weak_ptr<const int> life = Life();
    m_pHost->CallScript(m_strWindow, qv::kShimClose, {}, false);
    if (life.expired()) return;
  }
  DestroyWindow();
}

void CDAHtmlFrameWnd::Raise() {
  if (m_pHost && m_pHost->IsLoaded(m_strWindow)) m_pHost->NotifyScript(m_strWindow, qv::kShimRaise, {});
}

void CDAHtmlFrameWnd::DestroyWindow() {
  // The exchange empties the name before RemoveWindow runs, so a nested call finds no window to
  // remove again.
  if (m_pHost && !m_strWindow.empty())
    m_pHost->RemoveWindow(std::exchange(m_strWindow, std::string()));
  m_pHtmlView = nullptr;
  // The handle deletes this frame: nothing of it may be touched after.
  if (CHtmlFrameHandle* handle = Handle()) {
    const CSPtr held(handle);
    InvokeNoParams(handle, M_OnCWndDestroyed);
  }
}

void CDAHtmlFrameWnd::OnPageLoaded() {
  const ScopedReportingContext context;
  TakeReportedPlacement();
  // DestroyWindow clears the pointer, so a load reported after it is ignored.
  if (!m_pHtmlView) return;
  m_pHtmlView->m_bDocumentComplete = 1;
  // Counted before the handle is told, so that its handler already sees the new load's number.
  ++m_pHtmlView->m_nDocument;
  if (CHtmlFrameHandle* handle = Handle()) InvokeNoParams(handle, M_OnBeginDocumentComplete);
}

void CDAHtmlFrameWnd::OnPageGone() {
  // The user closed the page: the window ends as if closed in place.
  const ScopedReportingContext context;
  // DestroyWindow empties the name the placement is asked by and may delete the frame, so saving
  // cannot wait.
  SaveWindowPosition();
  DestroyWindow();
}

CPageSession::MemberOutcome CDAHtmlFrameWnd::OnMember(const CPageSession::MemberCall& call) {
  return qv::CallExternalMember(qv::TargetOfCall(call, m_WndHandleWPtr.Get()), call);
}
