// Reading names from path attributes and joining a root's leg names.
#pragma once

#include <string>

#include "storage/values/PathAttributes.h"

namespace qv {

// The text of the path's name value, valid while the path lives. E_FAIL with a
// General Error for a null path, a failing or missing name, or one that is no string.
HRESULT GetNameFromPath(ISyncPathAttribute* path, const char** name);
HRESULT GetHumanReadableNameFromPath(ISyncPathAttribute* path, const char** name);

// Appends to `text` the leg names from the position on, joined by the
// separator (none after the last), and moves the position to the end. False,
// with `text` unchanged, when a leg cannot be read or its name is no string.
bool JoinPathLegNames(char separator, SyncPosition* position, ISyncRootPathAttribute* root,
                      std::string& text);

}  // namespace qv
