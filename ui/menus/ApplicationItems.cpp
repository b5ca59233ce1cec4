/*
 * Implements three menu entries by passing each command on to another part of the application.
 * Showing the profile window and exiting go through one installed command interface, shared as a
 * plain global pointer; closing goes to the global object that keeps the profile windows. Without
 * its target, a command quietly does nothing.
 */
#include "ui/menus/ApplicationItems.h"

#include "engine/profile/AllProfileWnds.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"

QV_REGISTER_CLASS(CMenuItemShowProfile)
QV_REGISTER_CLASS(CMenuItemCloseToSystemTray)
QV_REGISTER_CLASS(CMenuItemExitApplication)

namespace {

qv::IApplicationCommands* g_applicationCommands = nullptr;

// The toolbar's icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  kIconCloseToSystemTray = 419,
  kIconExitApplication = 404,
};

}  // namespace

namespace qv {

// The pointer is only borrowed: whoever installs it must take it out or put the previous one back
// before the object dies.
IApplicationCommands* SetApplicationCommands(IApplicationCommands* commands) {
  IApplicationCommands* previous = g_applicationCommands;
  g_applicationCommands = commands;
  return previous;
}

}  // namespace qv

void CMenuItemShowProfile::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Show Profile Window"));
  m_UserCommandID = ClassKey();
}

void CMenuItemShowProfile::ExecuteImpl() {
  if (g_applicationCommands) g_applicationCommands->ShowProfile();
}

void CMenuItemCloseToSystemTray::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Close"));
  m_UserCommandID = ClassKey();
  m_nToolbarIconID = kIconCloseToSystemTray;
}

// Needs no installed commands, as the windows object is looked up anew at each click.
void CMenuItemCloseToSystemTray::ExecuteImpl() {
  if (auto* windows =
          LiveCast<CAllProfileWnds>(LookupGlobalObject(CAllProfileWnds::ClassKey()).GetPtr()))
    windows->RemoveCurrentProfile();
}

void CMenuItemExitApplication::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Exit"));
  m_UserCommandID = ClassKey();
  m_nToolbarIconID = kIconExitApplication;
}

void CMenuItemExitApplication::ExecuteImpl() {
  if (g_applicationCommands) g_applicationCommands->ExitApplication();
}
