#include "engine/profile/AllProfileWnds.h"

#include "framework/core/RequiredParameter.h"

QV_REGISTER_CLASS(CAllProfileWnds)
QV_REGISTER_METHOD(CAllProfileWnds, AddProfile)

namespace {

TrayInitialisation g_trayInitialisation = nullptr;

}  // namespace

TrayInitialisation CAllProfileWnds::SetTrayInitialisation(TrayInitialisation initialisation) {
  const TrayInitialisation previous = g_trayInitialisation;
  g_trayInitialisation = initialisation;
  return previous;
}

void CAllProfileWnds::MAddProfile(DaValueList& in, DaValueList&) {
  DaValue profile;
  if (!RequiredDef(in, profile)) return;
  const bool first = GetCount() == 0;
  // Held weakly: the windows do not keep a torn-down profile alive.
  const DaValue held = DaValue::Weak(profile.GetPtr());
  LSet(held, held);
  if (first && g_trayInitialisation) g_trayInitialisation();
}
