/*
 * Implements what menu items do when they are queried or chosen, and how popups hold and search
 * them. An item carries a target, a command key and perhaps an argument; a user command item asks
 * its target whether the command is available and sends it with M_SetUserCommand. PostConstruct
 * sets the defaults and must run before a builder fills the item in, or it would overwrite those
 * values.
 */
#include "ui/menus/MenuItemBases.h"

#include "engine/job/JobKeys.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CUserMenuItem1Descr)
QV_REGISTER_CLASS(CUserCommandMenuItem)
QV_REGISTER_CLASS(CUserCommandOneArgMenuItem)
QV_REGISTER_CLASS(CUserCommandMenuItemOneArgStaticEnable)
QV_REGISTER_CLASS(CMenuItemStaticEnableState)
QV_REGISTER_CLASS(CMenuItemSeparator)
QV_REGISTER_CLASS(CMenuItemPopup)

namespace {

// The target, checked: a missing one is a fault of the builder, and the
// invoke on no object then reports the framework's own error.
CFunc* CommandTarget(const CWPtr& target) {
  CFunc* object = LiveCast<CFunc>(target.Get());
  QV_CHECK(object != nullptr);
  return object;
}

}  // namespace

void CUserMenuItem1Descr::ExecuteImpl() {
  CFunc* target = CommandTarget(m_FuncWPtr);
  // Keeps the target referenced until the invoke has returned, even if the command makes others
  // release it.
  const CSPtr held(target);
  Invoke1(target, m_UserCommandID, PR_Def, m_ArgValue);
}

int CUserCommandMenuItem::IsEnabled() {
  // A null key is reported as an error, whereas a target that no longer exists merely disables the
  // item.
  if (m_UserCommandID.IsNull()) {
    QV_GENERAL_ERROR("CUserCommandMenuItem::IsEnabled");
    return 0;
  }
  CFunc* target = LiveCast<CFunc>(m_FuncWPtr.Get());
  if (!target) return 0;
  const CSPtr held(target);
  const DaValue answer = InvokeGet1(target, M_GetUserCommandStatus, DaValue(m_UserCommandID));
  // Only the integer 1 enables the item; any other number, or an answer of another type, gives 0.
  return answer.IsInteger() && answer.GetInt() == 1 ? 1 : 0;
}

void CUserCommandMenuItem::ExecuteImpl() {
  CFunc* target = CommandTarget(m_FuncWPtr);
  const CSPtr held(target);
  InvokeDef(target, M_SetUserCommand, DaValue(m_UserCommandID));
}

void CUserCommandOneArgMenuItem::ExecuteImpl() {
  CFunc* target = CommandTarget(m_FuncWPtr);
  const CSPtr held(target);
  // The command key travels as PR_Def and the argument as PR_Value, so the target receives both in
  // one message.
  Invoke2(target, M_SetUserCommand, PR_Def, DaValue(m_UserCommandID), PR_Value, m_ArgValue);
}

void CUserCommandMenuItemOneArgStaticEnable::PostConstruct() {
  CUserCommandOneArgMenuItem::PostConstruct();
  // Disabled until the builder sets the state, so an entry whose builder forgets it cannot be
  // chosen by mistake.
  m_nEnabledMenuItem = 0;
}

void CMenuItemStaticEnableState::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
  m_nEnabledMenuItem = 1;
}

void CMenuItemSeparator::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

void CMenuItemPopup::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  // Empties the list, so entries may be added only after post-construction; NewItem keeps that
  // order.
  m_Items.clear();
  m_UserCommandID = ClassKey();
  m_nEnabledMenuItem = 1;
}

// Searches depth first: the popup itself, then its entries in order, where a nested popup searches
// its own entries the same way. The first match wins, so of several items with one key the
// earliest is found. Null entries are skipped.
bool CMenuItemPopup::FindItemByCommand(const CID& key, CTTPtr<CMenuItemDescrBase>& found) {
  if (CMenuItemDescrBase::FindItemByCommand(key, found)) return true;
  for (const CTTPtr<CMenuItemDescrBase>& item : m_Items)
    if (item.Peek() && item.Peek()->FindItemByCommand(key, found)) return true;
  return false;
}
