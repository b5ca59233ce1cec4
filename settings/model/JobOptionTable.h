// The job settings' 95 options, pages 0 to 6.
#pragma once

#include <span>

#include "settings/options/OptionRecord.h"

// The direction in which no folder tree wins: the default of "winner_tree_id".
inline constexpr CID DIRECTION_OMBRIX("DIRECTION_OMBRIX");

namespace qv {

std::span<const COptionRecord> JobOptionRecords();

}  // namespace qv
