// What the settings need of the localisation: texts by key for captions and
// descriptions, and the installed languages for the language option.
#pragma once

#include <string>
#include <vector>

#include "framework/core/CID.h"

namespace qv {

// The text of the key in the selected language; the key's own name when no
// language defines it.
std::string LocalisedText(const CID& key);

struct CultureEntry {
  std::string code;         // the language file's culture code
  std::string displayName;  // its display name; the code itself when unknown
};

// The cultures of the installed language files, in the localisation's order;
// false when there is no localisation to ask.
bool InstalledCultures(std::vector<CultureEntry>& cultures);

}  // namespace qv
