/*
 * Offers two commands as menu items and runs them by number. Build creates the items, Entries
 * describes them for the tray, and ExecuteMenuCommand finds an item again by its position, so
 * Build must come first and the numbers hold only until the next Build. Showing the window goes to
 * the profile services, leaving goes through the main window.
 */
#include "app/TrayMenu.h"

#include "app/AppMainWindow.h"
#include "app/ProfileServices.h"
#include "framework/threads/MessageLoop.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CMenuItemShowProfile)
QV_REGISTER_CLASS(CMenuItemExitApplication)

void CMenuItemShowProfile::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

void CMenuItemShowProfile::ExecuteImpl() { qv::ProfileServices().ShowProfile(); }

void CMenuItemExitApplication::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

void CMenuItemExitApplication::ExecuteImpl() {
  CAppMWnd* window = CAppMWnd::Find();
  // Without a main window there is nobody to ask, so the message loop is told to end directly.
  if (!window) {
    CMessageLoop::Instance().Queue().PostQuit(0);
    return;
  }
  // Holds the window through both calls, whatever they release.
  const CSPtr kept(window);
  if (window->ConfirmExitDuringSync(true)) window->TryToExitApplication();
}

void CTrayMenu::Build() {
  m_Items.clear();
  const std::pair<CID, CID> items[] = {
      {CMenuItemShowProfile::ClassKey(), CID("menu_Show Profile Window")},
      {CMenuItemExitApplication::ClassKey(), CID("menu_Exit")},
  };
  for (const auto& [classKey, caption] : items) {
    CTTPtr<CMenuItemDescrBase> item(CreateObjectByClassKey(classKey));
    // An item that cannot be created is left out and the later ones move up: if the first failed,
    // Exit would get command 10000.
    if (item.Peek()) m_Items.push_back({item, caption});
  }
}

std::vector<qv::MenuEntry> CTrayMenu::Entries() const {
  std::vector<qv::MenuEntry> entries;
  for (size_t i = 0; i < m_Items.size(); ++i) {
    CMenuItemDescrBase* item = m_Items[i].item.Peek();
    entries.push_back({kFirstCommand + static_cast<int32_t>(i), GetLocText(m_Items[i].caption),
                       item->IsEnabled() != 0, item->IsVisible() != 0});
  }
  return entries;
}

bool CTrayMenu::ExecuteMenuCommand(int32_t command) {
  // Command 10001 gives index 1. The 64-bit subtraction cannot overflow, even for the lowest
  // 32-bit command.
  const int64_t index = static_cast<int64_t>(command) - kFirstCommand;
  if (index < 0 || index >= static_cast<int64_t>(m_Items.size())) return false;
  // Held: the command may build the menu anew.
  const CTTPtr<CMenuItemDescrBase> item = m_Items[static_cast<size_t>(index)].item;
  item.Peek()->ExecuteWhenAllowed();
  return true;
}
