// Reading names from path attributes and joining a root's leg names.
#pragma once

#include <string>

#include "attributes/PathAttributes.h"
#include "platform/ComPtr.h"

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

// Whether the two are one path object, whatever interface they came through.
bool IsSamePathObject(ISyncPathAttribute* path, ISyncPathAttribute* other);

// The full text of a path below the root: the base text, "/" and the names
// from the root (one "/" only below a base of "/"). False when the names
// cannot be read.
bool FullPathBelowBase(const std::string& base, ISyncPathAttribute* path, std::string& full);

// The human-readable path value of a path below the root: its ID the readable
// names from the root, its text the readable base, "/" and those names. False
// when the names cannot be read or the value cannot be made.
bool MakeHumanReadablePathBelowBase(const std::string& readableBase, ISyncPathAttribute* path,
                                    ComPtr<ISyncAttribute>& value);

}  // namespace qv
