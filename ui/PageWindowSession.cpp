/*
 * Joins the window classes to one page session. Start creates the session and sets handlers that
 * look up a window's events in m_Windows, while calls from the windows go the other way, straight
 * to the session. A window is in that map from AddWindow until RemoveWindow, and what arrives for
 * one that is not there is dropped or refused. Without a session the calls give empty or failing
 * results.
 */
#include "ui/PageWindowSession.h"

#include "framework/core/Globals.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SkinSupport.h"
#include "ui/AssociationIcons.h"
#include "ui/PageDialog.h"

namespace qv {

PageWindowSession::~PageWindowSession() {
  // The handlers hold a pointer to this object, so the session is stopped while the map they read
  // still exists.
  if (CPageSession* session = Session()) session->Stop();
}

bool PageWindowSession::Start(std::vector<std::string> skinFolders) {
  // Copied before the list is moved into the session, because PageOf needs the same folders later.
  m_SkinFolders = skinFolders;
  m_spSession = CSPtr(new CPageSession());
  CPageSession* session = Session();
  if (!session->Start(std::move(skinFolders))) {
    // With the pointer empty again, Session() gives null and the next AddWindow can try to start
    // once more.
    m_spSession.Release();
    return false;
  }
  session->SetMemberHandler([this](const CPageSession::MemberCall& call) {
    if (PageWindowEvents* events = EventsOf(call.window)) return events->OnMember(call);
    CPageSession::MemberOutcome refused;
    // A member call needs an answer even when its window has been removed.
    refused.code = E_NOTIMPL;
    return refused;
  });
  session->SetLoadedHandler([this](const std::string& window) {
    if (PageWindowEvents* events = EventsOf(window)) events->OnPageLoaded();
  });
  session->SetGoneHandler([this](const std::string& window) {
    if (PageWindowEvents* events = EventsOf(window)) events->OnPageGone();
  });
  session->SetDialogHandler(DeliverDialogEvent);
  return true;
}

PageWindowEvents* PageWindowSession::EventsOf(const std::string& window) const {
  const auto found = m_Windows.find(window);
  return found == m_Windows.end() ? nullptr : found->second;
}

std::string PageWindowSession::AddWindow(PageWindowEvents& events) {
  // The folders are asked for here, at the first window, so they follow the settings of that
  // moment.
  if (!Session() && m_FolderSource) Start(m_FolderSource());
  CPageSession* session = Session();
  if (!session) return {};
  std::string window = session->AddWindow(events.WindowObject());
  // Only the address is kept: the events object must live until RemoveWindow is called for this
  // id.
  m_Windows[window] = &events;
  return window;
}

void PageWindowSession::RemoveWindow(const std::string& window) {
  // Taken out of the map first, so that nothing the session reports while it removes the window
  // reaches its events.
  m_Windows.erase(window);
  if (CPageSession* session = Session()) session->RemoveWindow(window);
}

// With the folder "/q/skins/default", the path "/q/skins/default/a/b.htm" gives "a/b.htm".
std::string PageWindowSession::PageOf(const std::string& pagePath) const {
  for (const std::string& folder : m_SkinFolders) {
    // At least one character must follow the slash, which keeps page.front() below valid. An empty
    // folder would match any absolute path.
    if (folder.empty() || pagePath.size() <= folder.size() + 1) continue;
    // The slash check keeps "/q/skins/default2/b.htm" from counting as a file of
    // "/q/skins/default".
    if (pagePath.compare(0, folder.size(), folder) != 0 || pagePath[folder.size()] != '/') continue;
    std::string page = pagePath.substr(folder.size() + 1);
    // Two dots anywhere refuse the path, even inside a name such as "a..b.htm".
    if (page.find("..") != std::string::npos || page.front() == '/') return {};
    return page;
  }
  return {};
}

HRESULT PageWindowSession::OpenWindow(const std::string& window, const std::string& pagePath,
                                      const std::optional<PagePlacement>& placement) {
  CPageSession* session = Session();
  const std::string page = PageOf(pagePath);
  if (!session || page.empty()) return E_INVALIDARG;
  return session->OpenWindow(window, page, placement);
}

bool PageWindowSession::IsLoaded(const std::string& window) const {
  const auto* session = static_cast<const CPageSession*>(m_spSession.Get());
  return session && session->IsLoaded(window);
}

ScriptCallOutcome PageWindowSession::CallScript(const std::string& window,
                                                std::string_view function,
                                                const std::vector<DaValue>& arguments, bool own) {
  CPageSession* session = Session();
  if (!session) {
    ScriptCallOutcome none;
    // S_FALSE is not negative, so it is not shown as an error, yet it differs from S_OK, so
    // AskInPage reads it as no answer.
    none.code = S_FALSE;
    return none;
  }
  // The caller's text may belong to a window that ends while the call waits.
  const std::string held = window;
  return session->CallScript(held, function, arguments, own);
}

void PageWindowSession::NotifyScript(const std::string& window, std::string_view function,
                                     const std::vector<DaValue>& arguments) {
  // Without a session the notice is dropped, since there is no page to act on it.
  if (CPageSession* session = Session()) session->NotifyScript(window, function, arguments);
}

std::optional<PagePlacement> PageWindowSession::ReportedPlacement(const std::string& window) const {
  const auto* session = static_cast<const CPageSession*>(m_spSession.Get());
  return session ? session->ReportedPlacement(window) : std::nullopt;
}

std::optional<int> PageWindowSession::ReportedSplitterPosition(const std::string& window) const {
  const auto* session = static_cast<const CPageSession*>(m_spSession.Get());
  return session ? session->ReportedSplitterPosition(window) : std::nullopt;
}

std::string PageWindowSession::NewestLoadedWindow() const {
  const auto* session = static_cast<const CPageSession*>(m_spSession.Get());
  return session ? session->NewestLoadedWindow() : std::string();
}

std::vector<std::string> ApplicationSkinFolders() {
  const std::string skins = CThreadGlobals::Instance().BaseFolder() + "/skins/";
  std::vector<std::string> folders;
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  // Settings or their skin option may be absent; the chosen name is then empty and the default
  // skin is used.
  const COptionNode* option = settings.Peek() ? settings->Skin.Peek() : nullptr;
  const std::string chosen = option ? option->ValueText() : std::string();
  const CSkinSupport* installed = ObtainGlobalObject<CSkinSupport>();
  // Only an installed skin's name makes a folder: the name comes from a settings file.
  if (!chosen.empty() && chosen != "default" && installed && installed->IsInstalledSkin(chosen))
    folders.push_back(skins + chosen);
  // Added after the chosen skin because PageOf takes the first folder that matches. The test above
  // skips a chosen "default", so it is not listed twice.
  folders.push_back(skins + "default");
  // The file-type icons of the message rows, made as they are first shown.
  if (std::string icons = TypeIconFolder(); !icons.empty()) folders.push_back(std::move(icons));
  return folders;
}

}  // namespace qv
