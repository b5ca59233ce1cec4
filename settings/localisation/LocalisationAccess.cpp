/*
 * Passes requests for texts and installed languages on to the localisation, so that the settings
 * need not deal with its master object.
 */
#include "settings/localisation/LocalisationAccess.h"

#include "settings/localisation/LocMaster.h"
#include "settings/localisation/LocText.h"

namespace qv {

std::string LocalisedText(const CID& key) { return GetLocText(key); }

bool InstalledCultures(std::vector<CultureEntry>& cultures) {
  CTTPtr<CLocMaster> master = ObtainLocMaster();
  CLocMaster* localisation = master.Peek();
  if (!localisation) return false;
  // Cleared only once there is a master, so on false the caller's list is unchanged.
  cultures.clear();
  for (size_t i = 0; i < localisation->CultureCount(); ++i) {
    CultureEntry culture;
    // An index without a language code is left out, so the result can be shorter than
    // CultureCount.
    if (!localisation->GetLanguageCodeByIndex(i, culture.code)) continue;
    if (!localisation->GetCultureDisplayName(culture.code, culture.displayName))
      culture.displayName = culture.code;
    cultures.push_back(std::move(culture));
  }
  return true;
}

}  // namespace qv
