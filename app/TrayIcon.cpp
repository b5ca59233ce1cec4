/*
 * Keeps one record of picture and tooltip and puts it on the session bus as a tray item, with a
 * menu and notifications beside it. InitializeSystemTray shows the icon and then starts the
 * handler, which calls SetTrayIcon as the profile's state changes. Clicks and menu commands are
 * not acted on inside the bus callbacks: they are posted to the main window, which comes back
 * through OnBalloonUserClick and RunMenuCommand. Without a session bus the object lives on with no
 * icon, and SetTrayIcon answers 0.
 */
#include "app/TrayIcon.h"

#include "app/DesktopBuses.h"
#include "app/MainWindowMessages.h"
#include "app/StartOnUserLogin.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/stores/ExplorerRegistration.h"

QV_REGISTER_CLASS(CTrayIcon)

namespace {

// The hint of the tooltip sent last, one for the whole application; the
// empty key before the first.
CID g_lastHint = CID();

}  // namespace

CTrayIcon::CTrayIcon() : m_Handler(*this) { m_Handler.LoadIconGroups(IconFolder()); }

CTrayIcon::~CTrayIcon() {
  ShowTrayIcon(false);
  ReleaseFuncCallback(m_spStartOnLoginCallback);
}

void CTrayIcon::UnregisterObjectID() {
  // Takes the icon off the bus as soon as the object is unregistered, as others may still hold
  // references that put off the destructor. Hiding twice does no harm, since it only resets empty
  // pointers.
  ShowTrayIcon(false);
  CStdFunc::UnregisterObjectID();
}

std::string CTrayIcon::IconFolder() {
  return CThreadGlobals::Instance().BaseFolder() + "/icons/tray";
}

bool CTrayIcon::InitializeSystemTray() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  m_spSettings.Assign(settings.Peek());
  if (HasPendingError()) return false;
  if (!settings.Peek()) {
    QV_GENERAL_ERROR("CAppMWnd::InitializeSystemTray");
    return false;
  }
  qv::InitializeStartOnUserLoginOption(*settings.Peek());
  // Drops the callback of an earlier call before a new subscription takes its place in the same
  // member.
  ReleaseFuncCallback(m_spStartOnLoginCallback);
  m_spStartOnLoginCallback = qv::SubscribeStartOnUserLoginOption(*settings.Peek());
  if (CIntOptionNode* explorer = settings.Peek()->Ludmoor.Peek())
    explorer->SetIntValue(qv::isLudmoorEnabled());
  // The icon must be shown before the handler starts: the handler sets its first state at once,
  // and SetTrayIcon ignores it while m_bIconShown is 0.
  ShowTrayIcon(true);
  m_Handler.Initialize(settings.Peek());
  return true;
}

void CTrayIcon::ShowTrayIcon(bool show) {
  if (!show) {
    m_pNotifications.reset();
    m_pMenu.reset();
    m_pItem.reset();
    m_bIconShown = 0;
    return;
  }
  // An icon already on the bus is kept with its picture, tooltip and menu; only the record goes
  // out again.
  if (m_bIconShown) {
    SendRecord();
    return;
  }
  m_pIcon.reset();
  m_StrToolTip.clear();
  m_bToolTipChanged = false;
  // A new icon starts without a tooltip, whatever hint was shown before.
  g_lastHint = CID();
  CDesktopBuses* buses = ObtainGlobalObject<CDesktopBuses>();
  m_spBuses.Assign(buses);
  qv::BusConnection* bus = buses ? buses->SessionBus() : nullptr;
  if (bus) {
    const CThreadGlobals& globals = CThreadGlobals::Instance();
    m_pMenu = std::make_unique<qv::DbusMenu>(*bus);
    m_pMenu->Export({[this] { LayOutMenu(); },
                     [this](int32_t command) {
                       // The command travels with the serial of the menu it was chosen from.
                       const CWinMenu* menu = m_spMenuCommands.Peek();
                       // The serial is read when the choice arrives, and the command runs later
                       // from the message queue. If the menu was laid out anew in between,
                       // RunMenuCommand sees a different serial and does not run an entry of the
                       // wrong menu.
                       qv::PostMainWindowMessage(qv::kCommandMessage,
                                                 static_cast<uint64_t>(command),
                                                 menu ? menu->Serial() : 0);
                     }});
    // The first layout is ready before the item below announces the menu's object path to the
    // desktop.
    LayOutMenu();
    m_pItem = std::make_unique<qv::StatusNotifierItem>(*bus);
    const auto click = [](uint64_t event) {
      return
          [event](int32_t, int32_t) { qv::PostMainWindowMessage(qv::kTrayIconMessage, 0, event); };
    };
    // Must be set before the SetTrayIcon call at the end of this method, which does nothing while
    // the icon counts as hidden.
    m_bIconShown =
        m_pItem->Show(globals.ApplicationName(), globals.ProductTitle(), qv::DbusMenu::kObjectPath,
                      {click(qv::kTrayLeftButtonDown), click(qv::kTrayRightButtonDown)});
    m_pNotifications = std::make_unique<qv::DesktopNotifications>(*bus);
    m_pNotifications->Start(
        [] { qv::PostMainWindowMessage(qv::kTrayIconMessage, 0, qv::kTrayBalloonUserClick); });
  }
  // The first picture goes into the record unsent.
  const CTrayIconHandler::IconGroup& first = m_Handler.Group(0);
  SetTrayIcon(first.icons.empty() ? nullptr : first.icons.front(), NullCID, false);
}

int CTrayIcon::SetTrayIcon(CTrayIconHandler::Icon icon, const CID& hint, bool send) {
  // While hidden, neither picture nor hint is stored, so a caller has to set its state again once
  // the icon is shown.
  if (!m_bIconShown) return 0;
  m_pIcon = std::move(icon);
  // The text is looked up and built only when the hint changes; animation steps pass the same hint
  // and change the picture alone.
  if (!(hint == g_lastHint)) {
    std::string text = CThreadGlobals::Instance().ProductTitle();
    if (!hint.IsNull()) text += "\n" + GetLocText(hint);
    // The limit counts UTF-16 units over product title, line break and hint together. The title
    // stands first, so a long hint loses its end and the title stays.
    m_StrToolTip = std::string(qv::CutToUtf16Length(text, kToolTipUnits));
    m_bToolTipChanged = true;
    g_lastHint = hint;
  }
  if (send) SendRecord();
  return 1;
}

void CTrayIcon::SendRecord() {
  if (!m_pItem) return;
  m_pItem->SetIcon(m_pIcon);
  // An unchanged tooltip is not sent again; a changed one stays due until it is.
  if (!m_bToolTipChanged) return;
  // The first line becomes the title and the rest the body: "Product\nPaused" gives "Product" and
  // "Paused". Without a line break, find gives npos, substr takes the whole text and the body is
  // empty.
  const size_t lineEnd = m_StrToolTip.find('\n');
  m_pItem->SetToolTip(m_StrToolTip.substr(0, lineEnd),
                      lineEnd == std::string::npos ? "" : m_StrToolTip.substr(lineEnd + 1));
  m_bToolTipChanged = false;
}

void CTrayIcon::ShowBalloon(CFunc* target, const CID& key, const std::string& title,
                            const std::string& text, int kind) {
  // There is one target and one key for all bubbles, so a click on any of them invokes what the
  // latest call stored.
  m_wpBalloonTarget.Assign(target);
  m_cidBalloonKey = key;
  if (!m_pNotifications) return;
  m_pNotifications->Show(CThreadGlobals::Instance().ProductTitle(),
                         kind == kWarningBalloon ? "dialog-warning" : "dialog-information",
                         std::string(qv::CutToUtf16Length(title, kBalloonTitleUnits)),
                         std::string(qv::CutToUtf16Length(text, kBalloonTextUnits)),
                         kBalloonTimeout, qv::DesktopNotifications::Urgency::kNormal);
}

void CTrayIcon::OnBalloonUserClick() {
  // Holds the target for the length of the call, which might otherwise release it.
  const CSPtr target = m_wpBalloonTarget.Lock();
  if (IsAliveObject(target.Get()) && !m_cidBalloonKey.IsNull())
    InvokeNoParams(target.Get(), m_cidBalloonKey);
}

namespace {

// Captions are text: the tray shows every character of a name.
void ToDbusMenuLabels(std::vector<qv::MenuEntry>& entries) {
  // Goes down through the submenus, so that captions at every depth are converted.
  for (qv::MenuEntry& entry : entries) {
    entry.label = qv::DbusMenuLabel(entry.label);
    ToDbusMenuLabels(entry.children);
  }
}

}  // namespace

void CTrayIcon::LayOutMenu() {
  if (!m_pMenu) return;
  // The tray menu counts as open while it is built: its captions carry no
  // accelerator text.
  const CWinMenu::OpenTrayMenu open;
  const ScopedErrorContext context(ScopedErrorContext::Report::On);
  CTTPtr<CMenuItemPopup> root(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
  CTTPtr<CCreateMenuItemByObject> builder(
      CreateObjectByClassKey(CCreateMenuItemByObject::ClassKey()));
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  // When an object cannot be made, the tray keeps its earlier entries together with the menu that
  // runs them.
  if (!root.Peek() || !builder.Peek() || !menu.Peek()) return;
  std::vector<qv::MenuEntry> entries;
  // If the menu cannot be created, the entries stay empty and the tray is given an empty menu.
  if (builder.Peek()->CreateMenuByKey(CWPtr(), MENU_SYSTEM_TRAY, nullptr, nullptr, *root.Peek())) {
    menu.Peek()->SetMenuIDRange(kFirstPopupMenuID, kLastPopupMenuID);
    entries = menu.Peek()->BuildMenu(root);
  }
  ToDbusMenuLabels(entries);
  // Kept because the entries carry only command numbers; RunMenuCommand needs this very menu to
  // turn a number back into a command.
  m_spMenuCommands = menu;
  m_pMenu->SetEntries(std::move(entries));
}

bool CTrayIcon::RunMenuCommand(uint32_t id, uint32_t serial) {
  // Held: the command may lay the menu out anew.
  const CTTPtr<CWinMenu> menu = m_spMenuCommands;
  // The false answer lets the main window offer the command to the popup menus next.
  if (!menu.Peek() || menu.Peek()->Serial() != serial) return false;
  menu.Peek()->ExecuteMenuCommand(id, serial);
  return true;
}
