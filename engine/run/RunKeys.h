// Keys of a job's run: the methods its joined graph walks by, their
// parameters, and the answers to its own questions.
#pragma once

#include "framework/core/CID.h"

inline constexpr CID M_AddEdgeToJoinedGraph("M_AddEdgeToJoinedGraph");
inline constexpr CID M_AddSyncItemEdgesInUseToMap("M_AddSyncItemEdgesInUseToMap");
inline constexpr CID M_CleanUpSingleNodeEdges("M_CleanUpSingleNodeEdges");
inline constexpr CID M_CleanUpSingleEdge("M_CleanUpSingleEdge");
inline constexpr CID M_CleanUpSingleNode("M_CleanUpSingleNode");
inline constexpr CID M_GetSyncGraphBySuperTree("M_GetSyncGraphBySuperTree");

inline constexpr CID PR_SessionIDStart("PR_SessionIDStart");
inline constexpr CID PR_Color("PR_Color");
inline constexpr CID PR_EdgesInUseMap("PR_EdgesInUseMap");

inline constexpr CID COMMAND_EXCLUDE("COMMAND_EXCLUDE");
inline constexpr CID COMMAND_IGNORE_ALL("COMMAND_IGNORE_ALL");
inline constexpr CID COMMAND_EXCLUDE_ALL("COMMAND_EXCLUDE_ALL");
inline constexpr CID COMMAND_MESSAGES_INFO("COMMAND_MESSAGES_INFO");

// What the notification program is started for.
inline constexpr CID ACTION_STATE_INIT("ACTION_STATE_INIT");
inline constexpr CID ACTION_STATE_DONE("ACTION_STATE_DONE");
