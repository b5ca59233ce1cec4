// The commands a job takes and the events it fires.
#pragma once

#include "framework/core/CID.h"
#include "framework/core/Keys.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessages.h"

inline constexpr CID COMMAND_ANALYZE("COMMAND_ANALYZE");
// The AUTO commands do the same work as the plain ones, but StartCommand marks the run as
// automatic only if it has no mark yet; a plain command always marks it as the user's.
inline constexpr CID COMMAND_AUTO_ANALYZE("COMMAND_AUTO_ANALYZE");
inline constexpr CID COMMAND_SYNCHRONIZE("COMMAND_SYNCHRONIZE");
inline constexpr CID COMMAND_AUTO_SYNCHRONIZE("COMMAND_AUTO_SYNCHRONIZE");
inline constexpr CID COMMAND_NEW_TREE("COMMAND_NEW_TREE");
// Needs the folder's ID as argument and is available only above two folders, so a job with three
// can go down to two.
inline constexpr CID COMMAND_REMOVE_TREE("COMMAND_REMOVE_TREE");
inline constexpr CID COMMAND_CHANGE_DIRECTION("COMMAND_CHANGE_DIRECTION");

inline constexpr CID M_SetUserCommand("M_SetUserCommand");
inline constexpr CID M_OnProgressStateChanged("M_OnProgressStateChanged");
// Fired after a folder is added or removed, and when one of the job's trees reports a change.
inline constexpr CID M_OnSyncAssocChanged("M_OnSyncAssocChanged");
inline constexpr CID M_GetAssocID("M_GetAssocID");
inline constexpr CID M_GetAssocName("M_GetAssocName");
inline constexpr CID M_SetAssocName("M_SetAssocName");
inline constexpr CID M_GetUserCommandStatus("M_GetUserCommandStatus");
inline constexpr CID M_SetSyncDirection("M_SetSyncDirection");
// The stop's answer: 1 while the folders' sessions still close.
inline constexpr CID CloseSessionState("CloseSessionState");
