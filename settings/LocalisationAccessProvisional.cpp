// Stand-in until the localisation master serves these: no translations, and
// the fallback language alone.
#include "settings/LocalisationAccess.h"

namespace qv {

std::string LocalisedText(const CID& key) { return key.ToString(); }

bool InstalledCultures(std::vector<CultureEntry>& cultures) {
  cultures = {{"en", "English"}};
  return true;
}

}  // namespace qv
