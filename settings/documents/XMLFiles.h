// Object trees as whole files (settings, profile, exports): written to a
// temporary sibling that is flushed and renamed over the old file, so a failed
// save leaves the old file as it was; read whole, in any packing.
#pragma once

#include <string>

#include "framework/core/DaValue.h"
#include "settings/documents/XMLReader.h"

namespace qv {

// The value's document, packed by the type (1, 2 or 3), as the file. A new
// file is readable by its owner only; a replaced one keeps its permissions.
bool SaveObjectTreeToFile(const std::string& path, const DaValue& value, int packingType);
// The file's document; `value` is null when the file holds none. A missing
// file is false without a report.
bool LoadObjectTreeFromFile(const std::string& path, DaValue& value, DocumentSource source);

// One of the application's own files (settings, profile), read as
// LoadObjectTreeFromFile does. A file that cannot be read or holds no
// document of the format is damaged: SetDamagedFileAside keeps it, so the defaults the caller
// starts from never overwrite it. False, with `value` null, for a missing, unreadable or damaged
// file; what went wrong is reported.
bool LoadOwnFile(const std::string& path, DaValue& value);
// Renames the damaged file aside ("<name>.damaged-<date>-<time>") and reports
// where it was kept.
void SetDamagedFileAside(const std::string& path);

}  // namespace qv
