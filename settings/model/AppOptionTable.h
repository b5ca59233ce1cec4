// The application settings' 40 options, pages 1 to 4.
#pragma once

#include <span>

#include "settings/options/OptionRecord.h"

namespace qv {

std::span<const COptionRecord> AppOptionRecords();

}  // namespace qv
