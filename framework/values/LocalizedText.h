// Localised texts as the framework asks for them. The localisation installs its
// look-up when the library loads; without one a key shows as its name.
#pragma once

#include <string>

#include "framework/core/CID.h"

namespace qv {

using LocalizedTextSource = std::string (*)(const CID& key);
void SetLocalizedTextSource(LocalizedTextSource source);
std::string LocalizedText(const CID& key);

}  // namespace qv
