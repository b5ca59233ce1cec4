// Keys of the external object's members that no other part names.
#pragma once

#include "framework/core/CID.h"

inline constexpr CID M_CreateUserMessageCollection("M_CreateUserMessageCollection");
inline constexpr CID PR_CollectionType("PR_CollectionType");
inline constexpr CID M_CreateFullPath("M_CreateFullPath");
inline constexpr CID E_SCRIPT_ERROR("E_SCRIPT_ERROR");
inline constexpr CID EATTR_URL("EATTR_URL");
inline constexpr CID EATTR_LINE_STR("EATTR_LINE_STR");
