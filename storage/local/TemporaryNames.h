// Names of a copy's temporary files in a storage's private folder: eight
// hexadecimal digits of a new GUID and ".tmp". Eight digits name 2^32 files,
// and a batch of copies keeps a few hundred temporaries in the folder at
// once, so over a million copies a drawn name is now and then taken: another
// is drawn.
#pragma once

#include <functional>
#include <string>

#include "platform/Guid.h"

namespace qv {

// The path of a temporary in `folder` whose name no file there has, drawn
// from `digits`; empty when every draw of a few in turn was taken.
std::string FreeTemporaryName(const std::string& folder,
                              const std::function<std::string()>& digits = NewGuidDigits);

}  // namespace qv
