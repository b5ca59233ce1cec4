/*
 * Lets a menu switch the profile window's toolbar between its modes and open its customise dialog.
 * The mode lives in the ShowToolBarInProfile option: a choice compares itself with it when
 * initialised and writes it when executed, and the customise item reads it to decide whether it is
 * enabled. The dialog is opened by a function handed over through InstallToolbarCustomiser; until
 * that has happened, executing the item does nothing.
 */
#include "ui/menus/MenuBarItems.h"

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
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
  m_UserCommandID = ClassKey();
  m_nToolbarMode = kHidden;
}

bool CMenuItemShowToolbar::GetVisibleToolbarOption(CTTPtr<CIntOptionNode>& option) {
  const CTTPtr<CAppSettings> settings = GetAppSettings(true);
  // An error already pending is passed on as a plain false, without a second report on top of it.
  if (HasPendingError()) return false;
  if (!settings.Peek()) {
    QV_GENERAL_ERROR("CMenuItemShowToolbar::GetVisibleToolbarOption");
    return false;
  }
  option = settings.Peek()->ShowToolBarInProfile;
  return option.Peek() != nullptr;
}

int CMenuItemShowToolbar::Initialize(int32_t mode, const CID& caption) {
  m_nToolbarMode = mode;
  SetCaptionKey(caption);
  CTTPtr<CIntOptionNode> option;
  // The && keeps a null option from being read. With the option at 1, only the choice initialised
  // with kSmallIcons is checked.
  m_nCheckedMenuItem = GetVisibleToolbarOption(option) && option.Peek()->IntValue() == mode;
  return 1;
}

void CMenuItemShowToolbar::ExecuteImpl() {
  CTTPtr<CIntOptionNode> option;
  if (GetVisibleToolbarOption(option)) option.Peek()->SetIntValue(m_nToolbarMode);
}

void InstallToolbarCustomiser(std::function<void()> customise) {
  ToolbarCustomiser() = std::move(customise);
}

void CMenuItemCustomizeToolbar::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  SetCaptionKey(CID("menu_Show CustomizeToolbar"));
  m_UserCommandID = ClassKey();
}

int CMenuItemCustomizeToolbar::IsEnabled() {
  const CIntOptionNode* show = ToolbarSetting();
  // Zero is kHidden, so 1 and 2 enable the item; missing settings or a missing option disable it.
  return show && show->IntValue() != 0 ? 1 : 0;
}

void CMenuItemCustomizeToolbar::ExecuteImpl() {
  // Calls a copy, so the running function survives even if another is installed meanwhile. An
  // empty function is skipped, since calling it would throw.
  if (const std::function<void()> customise = ToolbarCustomiser()) customise();
}
