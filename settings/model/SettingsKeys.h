// Keys of the option trees and the settings objects.
#pragma once

#include "framework/core/CID.h"

// What the option pages ask of a node.
inline constexpr CID M_GetNodeName("M_GetNodeName");
inline constexpr CID M_GetNodeType("M_GetNodeType");
inline constexpr CID M_GetCollapsibleState("M_GetCollapsibleState");
inline constexpr CID M_GetNodeValue("M_GetNodeValue");
inline constexpr CID M_GetNodeCaption("M_GetNodeCaption");
inline constexpr CID M_GetNodeDescription("M_GetNodeDescription");
inline constexpr CID M_SetNodeValue("M_SetNodeValue");
inline constexpr CID M_GetNodeParent("M_GetNodeParent");
inline constexpr CID M_GetNodeByIndex("M_GetNodeByIndex");
inline constexpr CID M_GetNodeByName("M_GetNodeByName");
inline constexpr CID M_GetNodeByValue("M_GetNodeByValue");
inline constexpr CID M_IsEquivalentNode("M_IsEquivalentNode");
inline constexpr CID M_ButtonPressed("M_ButtonPressed");

inline constexpr CID M_SetDefaultOptions("M_SetDefaultOptions");
inline constexpr CID M_OnCultureChanged("M_OnCultureChanged");

// What a new-child handler is told, and may answer, when a node of another tree is copied in.
inline constexpr CID PR_SOURCE("PR_SOURCE");
inline constexpr CID COMMAND_IGNORE("COMMAND_IGNORE");

// What a job hears when one of its warning or error modes changed: "PR_Def"
// is the mode node (a "man" or "aut" child of an error group, or a manual or
// automatic child of a warning row).
inline constexpr CID M_OnErrorSettingsChanged("M_OnErrorSettingsChanged");
inline constexpr CID M_OnWarningSettingsChanged("M_OnWarningSettingsChanged");
