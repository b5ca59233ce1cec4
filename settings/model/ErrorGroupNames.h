// The error groups by which a job decides what to do about an error: group N
// (1 to 16) has an option node named "error_group_N" in the job's settings;
// group 0 holds the errors of no group.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/CID.h"

inline constexpr int32_t kErrorGroupCount = 16;

// N for "error_group_N" with N at most 16; 0 for every other name.
int32_t ParseErrorGroupNumber(std::string_view name);
// "error_group_N"; a number above 16 names group 0.
std::string MakeErrorGroupName(int32_t group);

namespace qv {

// The caption and description keys of a group; groups outside 1 to 16 get
// those of the unspecified group.
CID ErrorGroupCaptionKey(int32_t group);
CID ErrorGroupDescriptionKey(int32_t group);
// The description key as its text ("e_access_denied"); the group's help page has this name.
std::string_view ErrorGroupDescriptionKeyName(int32_t group);

}  // namespace qv
