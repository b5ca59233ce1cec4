// What a tree's two versioning-policy operations take from the job's
// settings: the folder pattern of a user location and the clean-up rule of
// old versions, for replaced or for deleted files.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/CID.h"
#include "settings/model/AssociationSettings.h"

namespace qv {

// The job's policy value that keeps versions in a folder of the user's choice.
inline constexpr int32_t kPolicyUserLocation = 3;
// Clean-up kinds: keep all versions, a number of them, or those of a number of days.
inline constexpr int32_t kCleanUpKeepAll = 0;
inline constexpr int32_t kCleanUpKeepCount = 1;
inline constexpr int32_t kCleanUpKeepDays = 2;

// For the user-location policy: "<folder>/<job ID>/%s/<tree ID>", where the
// versioning fills "%s" with the dated folder's name; empty for any other
// policy value. False without settings when they are needed.
bool UserLocationPattern(const CAssociationSettings* settings, bool replaced, int32_t policy,
                         const CID& jobId, const CID& treeId, std::string& pattern);

// The clean-up kind and its number (-1 for keeping all). False for a kind
// outside 0 to 2.
bool PreviousVersionSettings(const CAssociationSettings& settings, bool replaced, int32_t& kind,
                             int64_t& value);

}  // namespace qv
