#include "ui/menus/MenuBarItems.h"

#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/options/IntOptionNode.h"

QV_REGISTER_CLASS(CMenuItemShowToolbar)
QV_REGISTER_CLASS(CMenuItemCustomizeToolbar)

namespace {

std::function<void()>& ToolbarCustomiser() {
  static std::function<void()> customise;
  return customise;
}

CIntOptionNode* ToolbarSetting() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  return settings.Peek() ? settings->ShowToolBarInProfile.Peek() : nullptr;
}

}  // namespace

void CMenuItemShowToolbar::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Show Toolbar"));
  m_UserCommandID = ClassKey();
}

void CMenuItemShowToolbar::ExecuteImpl() {
  if (CIntOptionNode* show = ToolbarSetting()) show->SetIntValue(show->IntValue() == 0 ? 1 : 0);
}

void InstallToolbarCustomiser(std::function<void()> customise) {
  ToolbarCustomiser() = std::move(customise);
}

void CMenuItemCustomizeToolbar::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Customize Toolbar"));
  m_UserCommandID = ClassKey();
}

int CMenuItemCustomizeToolbar::IsEnabled() {
  const CIntOptionNode* show = ToolbarSetting();
  return show && show->IntValue() != 0 ? 1 : 0;
}

void CMenuItemCustomizeToolbar::ExecuteImpl() {
  if (const std::function<void()> customise = ToolbarCustomiser()) customise();
}
