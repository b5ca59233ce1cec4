// How a location packs its files: the password and the table indexes of the
// encryption method, compression level and method, as its device leg (the
// first leg of the storage's root) carries them.
#pragma once

#include <cstdint>
#include <string>

#include "attributes/PathAttributes.h"
#include "framework/core/CID.h"

namespace qv {

struct ArchiveSettings {
  std::string password;
  uint32_t encryption = 0;
  uint32_t level = 0;
  uint32_t method = 0;
};

// The keys of the settings on the leg, and the backend's tag for the labels.
struct ArchiveSettingKeys {
  const CID& password;
  const CID& encryption;
  const CID& level;
  const CID& method;
  const char* tag;
};

// Reads the settings; a number the leg does not have keeps its value, a
// missing password is empty. A leg that cannot be read is published under
// "<tag>::GetRootPathCharacteristics::…", a failing look-up as a General
// Error; both answer E_FAIL.
HRESULT ReadArchiveSettings(ISyncRootPathAttribute* root, const ArchiveSettingKeys& keys,
                            ArchiveSettings& settings);

}  // namespace qv
