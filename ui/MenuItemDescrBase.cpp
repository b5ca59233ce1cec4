/*
 * Guards a menu item's ExecuteImpl behind its command and state checks.
 */
#include "ui/MenuItemDescrBase.h"

void CMenuItemDescrBase::ExecuteWhenAllowed() {
  if (IsEnabled() && !m_UserCommandID.IsNull() && IsVisible() && IsEnabled()) ExecuteImpl();
}
