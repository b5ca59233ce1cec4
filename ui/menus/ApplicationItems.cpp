#include "ui/menus/ApplicationItems.h"

QV_REGISTER_CLASS(CMenuItemShowProfile)
QV_REGISTER_CLASS(CMenuItemExitApplication)

namespace {

qv::IApplicationCommands* g_applicationCommands = nullptr;

}  // namespace

namespace qv {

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

void CMenuItemExitApplication::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Exit"));
  m_UserCommandID = ClassKey();
}

void CMenuItemExitApplication::ExecuteImpl() {
  if (g_applicationCommands) g_applicationCommands->ExitApplication();
}
