// What a window remembers in the application settings, below the option
// "MemorizeWindow" while it is on: a node per window class, named by the
// class key, holding the placement ("left", "top", "width", "height",
// "style") and named values such as "splitter_position".
#pragma once

#include <string>
#include <string_view>

#include "framework/core/CID.h"
#include "settings/options/OptionNode.h"
#include "ui/WindowPlacement.h"

namespace qv {

// The window class's node; null while remembering is off, before a placement
// of the class was saved, or without settings.
COptionNodePtr GetWindowSettingsNode(const CID& windowClassKey);

// The placement values the node holds; a missing one stays unset.
StoredPlacement ReadWindowPlacement(COptionNode* node);
// Makes the class's node when missing. False, with nothing stored, while
// remembering is off.
bool SaveWindowPlacement(const CID& windowClassKey, int left, int top, int width, int height, int showCommand);

// False while remembering is off.
bool ReadWindowSetting(const CID& windowClassKey, std::string_view name, std::string& value);
// Into the class's node whether remembering is on or off; false while the
// class has no node.
bool WriteWindowSetting(const CID& windowClassKey, std::string_view name, std::string_view value);

}  // namespace qv
