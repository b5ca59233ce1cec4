/*
 * Copies the skin names out of the global skin support object, so that callers need not know its
 * class.
 */
#include "settings/model/SkinAccess.h"

#include "framework/core/Globals.h"
#include "settings/model/SkinSupport.h"

namespace qv {

bool InstalledSkinNames(std::vector<std::string>& names) {
  const DaValue held = GetGlobalObject(CSkinSupport::ClassKey(), CSkinSupport::ClassKey());
  const auto* support =
      held.IsObject() ? dynamic_cast<const CSkinSupport*>(held.GetPtr()) : nullptr;
  // On failure the caller's vector is left as it was.
  if (!support || support->IsDestroyed()) return false;
  names = support->SkinNames();
  return true;
}

}  // namespace qv
