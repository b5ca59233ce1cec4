// Objects in and out of settings files: an object is written with everything
// it stores (its Serialize) and read back re-created by class key, each child
// handed to its parent's DeserializeChildren and then told by its own Deserialize.
#pragma once

#include <string>

#include "framework/core/Func.h"

namespace qv {

// Replaces the file at `path` (its folder must exist); false, reported, when
// the object or the file cannot be written.
bool SaveObjectToXmlFile(CFunc* object, const std::string& path);

// The object the file holds; null when the file is missing (nothing reported)
// or does not hold an object in the settings format (reported).
CSPtr LoadObjectFromXmlFile(const std::string& path);

}  // namespace qv
