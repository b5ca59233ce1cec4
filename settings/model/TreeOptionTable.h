// The folder tree settings' one option.
#pragma once

#include <span>

#include "settings/options/OptionRecord.h"

namespace qv {

std::span<const COptionRecord> TreeOptionRecords();

}  // namespace qv
