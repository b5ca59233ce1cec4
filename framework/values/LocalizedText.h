// Localised texts as the framework asks for them. The localisation installs its
// look-up when the library loads; without one a key shows as its name.
#pragma once

#include <string>

#include "framework/core/CID.h"

namespace qv {

using LocalizedTextSource = std::string (*)(const CID& key);
void SetLocalizedTextSource(LocalizedTextSource source);
std::string LocalizedText(const CID& key);

// The culture of the loaded language tables when it is not English; empty
// when it is English or no tables are loaded.
using NonEnglishCultureSource = std::string (*)();
void SetNonEnglishCultureSource(NonEnglishCultureSource source);
std::string NonEnglishCulture();

}  // namespace qv
