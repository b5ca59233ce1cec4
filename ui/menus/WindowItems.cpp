#include "ui/menus/WindowItems.h"

#include "engine/solution/WindowOpener.h"
#include "ui/AboutHandle.h"

QV_REGISTER_CLASS(CMenuItemOptions)
QV_REGISTER_CLASS(CMenuItemAbout)

namespace {

// The toolbar's icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  kIconOptions = 368,
  kIconAbout = 410,
};

}  // namespace

void CMenuItemWndHandle::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  m_WndClassID = NullCID;
}

void CMenuItemWndHandle::Describe(const CID& windowClass, const CID& caption, int32_t icon) {
  m_WndClassID = windowClass;
  SetCaptionKey(caption);
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = icon;
}

// The opening reports its own failures and the administrator's refusal.
void CMenuItemWndHandle::ExecuteImpl() { CreateAndShowSpecifiedWindow(m_WndClassID); }

void CMenuItemOptions::PostConstruct() {
  CMenuItemWndHandle::PostConstruct();
  Describe(C_COptionHandle, CID("menu_Options"), kIconOptions);
}

void CMenuItemAbout::PostConstruct() {
  CMenuItemWndHandle::PostConstruct();
  Describe(CAboutHandle::ClassKey(), CID("menu_About"), kIconAbout);
}
