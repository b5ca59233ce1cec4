// Keys of a job's run: the methods its joined graph walks by and their
// parameters.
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
