// The method keys of the options and find windows: the pages call them,
// and option nodes fire the ones named after them.
#pragma once

#include "framework/core/CID.h"

// Each key's text repeats its constant's name letter for letter, and a node's change event reaches
// the window through such a key, so a constant and its text have to be renamed together.
inline constexpr CID M_OptionsWndOk("M_OptionsWndOk");
inline constexpr CID M_OptionsWndApply("M_OptionsWndApply");
inline constexpr CID M_OptionsWndDefault("M_OptionsWndDefault");
inline constexpr CID M_ShowNode("M_ShowNode");
// ShowOptionsAt sends this with the live node, held weakly, under PR_Def.
inline constexpr CID M_ShowJob("M_ShowJob");
inline constexpr CID M_IsChangedNode("M_IsChangedNode");
inline constexpr CID M_CreateDialogToChangeString("M_CreateDialogToChangeString");
inline constexpr CID M_GetOptionTreeRoot("M_GetOptionTreeRoot");
inline constexpr CID M_OnFile_TimeStringChanged("M_OnFile_TimeStringChanged");
// The handler takes the changed node from PR_Sender and returns quietly when no option node is
// there.
inline constexpr CID M_OnConvertDefinitionChanged("M_OnConvertDefinitionChanged");
inline constexpr CID M_KeyPressed("M_KeyPressed");
// Keeps the option name winner_tree_id in its own lower case between "On" and "Changed".
inline constexpr CID M_Onwinner_tree_idChanged("M_Onwinner_tree_idChanged");
inline constexpr CID M_UpdateNode("M_UpdateNode");
// Needs the list of rules under PR_Def, not under PR_Sender as the change events do.
inline constexpr CID M_UpdateFilters("M_UpdateFilters");
inline constexpr CID M_AddAssocToGroup("M_AddAssocToGroup");
inline constexpr CID M_OnLudmoorChanged("M_OnLudmoorChanged");
inline constexpr CID M_OnCopyNodeChanged("M_OnCopyNodeChanged");
inline constexpr CID M_Find("M_Find");
inline constexpr CID M_ClearResult("M_ClearResult");
inline constexpr CID M_GetCountCaption("M_GetCountCaption");
inline constexpr CID M_GoToFindResults("M_GoToFindResults");
inline constexpr CID M_IsClearResult("M_IsClearResult");
inline constexpr CID M_IsLink("M_IsLink");
inline constexpr CID M_ShowCollection("M_ShowCollection");
