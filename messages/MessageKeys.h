// Keys of user messages, their buttons and the answers the engine asks for.
#pragma once

#include "framework/core/CID.h"
#include "settings/model/SettingsKeys.h"

// Error attributes the engine gives the errors of its messages.
inline constexpr CID EATTR_SYNC_ITEM_GROUP_ERROR_ID("EATTR_SYNC_ITEM_GROUP_ERROR_ID");
inline constexpr CID EATTR_SYNC_ITEM_MSG("EATTR_SYNC_ITEM_MSG");
inline constexpr CID EATTR_SRC_FILENAME("EATTR_SRC_FILENAME");
inline constexpr CID EATTR_DST_FILENAME("EATTR_DST_FILENAME");

// Entries other components keep in a message.
inline constexpr CID m_UserButtonsPtr("m_UserButtonsPtr");
inline constexpr CID m_SolutionWPtr("m_SolutionWPtr");
inline constexpr CID m_SlnDoAssocSyncWPtr("m_SlnDoAssocSyncWPtr");  // the job
inline constexpr CID ATTR_LINKED_SOLUTION("ATTR_LINKED_SOLUTION");
inline constexpr CID ATTR_USIS("ATTR_USIS");
inline constexpr CID ATTR_ERROR("ATTR_ERROR");

// What a message reads of the item controller it concerns, by member key.
inline constexpr CID m_SlnDoChildrenSyncPtr("m_SlnDoChildrenSyncPtr");
inline constexpr CID m_ChildrenMapPtr("m_ChildrenMapPtr");
inline constexpr CID m_SyncItemMessagePtr("m_SyncItemMessagePtr");

// Methods of messages and buttons the pages call.
inline constexpr CID M_GetSeverity("M_GetSeverity");
inline constexpr CID M_GetMessageText("M_GetMessageText");
inline constexpr CID M_GetLinkID("M_GetLinkID");
inline constexpr CID M_GetMessageType("M_GetMessageType");
inline constexpr CID M_GetTimeStamp("M_GetTimeStamp");
inline constexpr CID M_GetMessageDesc("M_GetMessageDesc");
inline constexpr CID M_GetWarningDesc("M_GetWarningDesc");
inline constexpr CID M_GetGroupDesc("M_GetGroupDesc");
inline constexpr CID M_GetSystemErrorCode("M_GetSystemErrorCode");
inline constexpr CID M_GetSystemErrorDesc("M_GetSystemErrorDesc");
inline constexpr CID M_GetErrorDesc("M_GetErrorDesc");
inline constexpr CID M_GetSrcItemDesc("M_GetSrcItemDesc");
inline constexpr CID M_GetDstItemDesc("M_GetDstItemDesc");
inline constexpr CID M_GetCtxDesc("M_GetCtxDesc");
inline constexpr CID M_GetAutoRetryPeriod("M_GetAutoRetryPeriod");
inline constexpr CID M_OpenOnlineHelp("M_OpenOnlineHelp");
inline constexpr CID M_GetSelectedState("M_GetSelectedState");
inline constexpr CID M_SetSelectedState("M_SetSelectedState");
inline constexpr CID M_GetButtons("M_GetButtons");
inline constexpr CID M_GetType("M_GetType");
inline constexpr CID M_GetInternalMethod("M_GetInternalMethod");
inline constexpr CID PR_Button("PR_Button");

// Events of a message.
inline constexpr CID M_OnSelect("M_OnSelect");
inline constexpr CID M_OnChange("M_OnChange");

// The group selection object a window registers; a selection of many
// messages runs between its start and stop.
inline constexpr CID C_CGroupItemSelection("C_CGroupItemSelection");
inline constexpr CID M_StartSelection("M_StartSelection");
inline constexpr CID M_StopSelection("M_StopSelection");

// Answers and commands of question buttons.
inline constexpr CID COMMAND_STOP("COMMAND_STOP");
inline constexpr CID COMMAND_SKIP("COMMAND_SKIP");
inline constexpr CID COMMAND_SKIP_ALL("COMMAND_SKIP_ALL");
inline constexpr CID COMMAND_RETRY("COMMAND_RETRY");
inline constexpr CID COMMAND_UPDATE_TOLBRANE("COMMAND_UPDATE_TOLBRANE");
inline constexpr CID COMMAND_SET_ERROR_HANDLING("COMMAND_SET_ERROR_HANDLING");
// The answers to an item's warning.
inline constexpr CID COMMAND_EXCLUDE("COMMAND_EXCLUDE");
inline constexpr CID COMMAND_IGNORE_ALL("COMMAND_IGNORE_ALL");
inline constexpr CID COMMAND_EXCLUDE_ALL("COMMAND_EXCLUDE_ALL");
